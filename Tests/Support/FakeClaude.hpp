#pragma once
// A stand-in for Claude Code in a terminal: its process is named claude, it keeps its entry in the session
// registry, tells the helper's hook what it does (when `murvo` is on PATH), prints what it was started with and
// every line typed into it, runs the helper's wrap-up stamp for "/abschluss", asks for an approval on
// "ask <what>" (the permission notification that Claude Code sends) and ends on "/exit". Under what it printed it
// draws Claude Code's empty input box, where lines are typed, before its entry says it is idle. The two go out in
// one write, as Claude Code draws a frame: whoever sees the text sees the box under it.
namespace murvo::test {

// Arguments as Claude Code takes them; "--session-id ID" names the session (else "session-" and its pid).
inline constexpr const char* fakeClaude = R"SH(#!/bin/sh
session="session-$$"
previous=""
for argument in "$@"; do
  [ "$previous" = "--session-id" ] && session=$argument
  previous=$argument
done
registry="$WAYFELL_HOME/.claude/sessions/$$.json"
mkdir -p "$WAYFELL_HOME/.claude/sessions"
started=$(date +%s%3N)
register() {
  printf '{"pid":%s,"sessionId":"%s","cwd":"%s","kind":"interactive","status":"%s","startedAt":%s,"updatedAt":%s}' \
    "$$" "$session" "$PWD" "$1" "$started" "$(date +%s%3N)" > "$registry.new" && mv "$registry.new" "$registry"
}
hook() {
  command -v murvo > /dev/null || return 0
  printf '{"session_id":"%s","hook_event_name":"%s","cwd":"%s"}' "$session" "$1" "$PWD" | murvo hook > /dev/null
}
say() {
  rule="────────────────────"
  printf '%s\n%s\n❯ \n%s\n  ? for shortcuts\n' "$1" "$rule" "$rule"
}
say "claude args: $*
cwd: $PWD"
register idle
hook SessionStart
while IFS= read -r line; do
  case "$line" in
    "ask "*)
      command -v murvo > /dev/null && printf '{"session_id":"%s","hook_event_name":"Notification","cwd":"%s","notification_type":"permission_prompt","message":"%s"}' \
        "$session" "$PWD" "${line#ask }" | murvo hook > /dev/null
      say "got: $line"
      continue ;;
  esac
  if [ "$line" = "/exit" ]; then
    echo "got: $line"
    hook SessionEnd
    rm -f "$registry"
    exit 0
  fi
  register busy
  hook UserPromptSubmit
  [ "$line" = "/abschluss" ] && command -v murvo > /dev/null && murvo abschluss > /dev/null
  say "got: $line"
  register idle
  hook Stop
done
rm -f "$registry"
)SH";

}  // namespace murvo::test
