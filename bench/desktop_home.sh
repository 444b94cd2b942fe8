# Sourced by bench/app_shell.sh and scripts/app-run-order: a home for the desktop application with $2 sessions in
# $3 projects at $1 (the helper $4 records them), 2 or 3 per project for 50 in 20, every fourth one waiting for the
# user. A set-up user: the integration is in, so the start opens the panel alone, without the settings window.
make_desktop_home() {
  local home=$1 sessions=$2 projects=$3 murvo=$4 now_ms n project event
  mkdir -p "$home/.murvo" "$home/.claude/sessions"
  printf '{"language":"en","projectRoots":["%s/code"],"onboardingDone":true}\n' "$home" >"$home/.murvo/config.json"
  now_ms=$(($(date +%s) * 1000))
  for n in $(seq 1 "$sessions"); do
    project=$home/code/project-$(( (n - 1) % projects + 1 ))
    mkdir -p "$project"
    printf '{"pid":%d,"sessionId":"bench-%d","cwd":"%s","status":"busy","kind":"interactive","statusUpdatedAt":%d,"startedAt":%d}\n' \
      $((3990000 + n)) "$n" "$project" "$now_ms" "$now_ms" >"$home/.claude/sessions/$((3990000 + n)).json"
    event=UserPromptSubmit
    [ $((n % 4)) -eq 0 ] && event=Stop
    (cd "$project" && WAYFELL_HOME=$home "$murvo" hook <<<"{\"session_id\":\"bench-$n\",\"hook_event_name\":\"$event\",\"cwd\":\"$project\"}" >/dev/null)
  done
  HOME=$home WAYFELL_HOME=$home "$murvo" install --root "$home/code" >/dev/null
}
