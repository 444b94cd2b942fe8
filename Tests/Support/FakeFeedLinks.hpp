#pragma once
// Feed links without ssh for the tests of the server hub and of the model's server actions: the test plays the
// server's side (hello, state, results, the end of the link) and reads the command lines the hub wrote.
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Skiffwatch/Model/RemoteLink.hpp"

namespace murvo::test {

class FakeFeedLinks {
 public:
  // What one link did and can still do; kept after the hub let the link go.
  struct Record {
    std::string host;
    FeedLink::Handlers handlers;
    bool started = false;
    bool stopped = false;
    bool alive = true;          // the hub still holds the link
    bool takesCommands = true;  // false: every send fails, as a broken pipe would
    std::vector<std::string> lines;
    std::map<std::string, std::function<void(const FeedResult&)>> pending;
  };

  LinkFactory factory() {
    return [this](const std::string& host) {
      auto record = std::make_shared<Record>();
      record->host = host;
      records_.push_back(record);
      return std::make_unique<Link>(record);
    };
  }

  // Every link made for the host, oldest first.
  std::vector<std::shared_ptr<Record>> of(const std::string& host) const {
    std::vector<std::shared_ptr<Record>> out;
    for (const auto& record : records_)
      if (record->host == host) out.push_back(record);
    return out;
  }
  std::size_t count() const { return records_.size(); }
  Record& latest(const std::string& host) {
    auto all = of(host);
    if (all.empty()) throw std::runtime_error("no link for " + host);
    return *all.back();
  }

  // The server's side of the newest link of the host; a stopped link reports nothing.
  void hello(const std::string& host, int protocolVersion = FeedProtocol::version) {
    FeedHello hello;
    hello.protocolVersion = protocolVersion;
    hello.murvoVersion = "0.17.0";
    hello.hostName = host;
    hello.home = "/home/dev";
    hello.tmux = true;
    if (!latest(host).stopped) latest(host).handlers.hello(hello);
  }
  void state(const std::string& host, const FeedState& state) {
    if (!latest(host).stopped) latest(host).handlers.state(state);
  }
  void exit(const std::string& host, int code, const std::string& errors) {
    if (!latest(host).stopped) latest(host).handlers.exit(code, errors);
  }
  // Answers a command the hub wrote; false when nothing waits for that id.
  bool answer(const std::string& host, const FeedResult& result) {
    auto& pending = latest(host).pending;
    auto waiting = pending.find(result.id);
    if (waiting == pending.end()) return false;
    auto done = std::move(waiting->second);
    pending.erase(waiting);
    done(result);
    return true;
  }
  const std::vector<std::string>& lines(const std::string& host) { return latest(host).lines; }

 private:
  class Link : public FeedLink {
   public:
    explicit Link(std::shared_ptr<Record> record) : record_(std::move(record)) {}
    ~Link() override { record_->alive = false; }
    const std::string& host() const override { return record_->host; }
    void setHandlers(Handlers handlers) override { record_->handlers = std::move(handlers); }
    void start() override { record_->started = true; }
    bool send(const FeedCommand& command, std::function<void(const FeedResult&)> done) override {
      if (!record_->started || record_->stopped || !record_->takesCommands) return false;
      record_->lines.push_back(command.encode());
      if (done) record_->pending[command.id] = std::move(done);
      return true;
    }
    void stop() override { record_->stopped = true; }

   private:
    std::shared_ptr<Record> record_;
  };

  std::vector<std::shared_ptr<Record>> records_;
};

}  // namespace murvo::test
