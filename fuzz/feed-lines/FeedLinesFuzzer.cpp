// The lines of a server's feed: the commands the helper reads from the application, and the messages the
// application reads from the helper. Any line is refused or decoded without a crash, and what decodes reads back
// the same from its own encoding; the id and kind read from any line's head are those of a command that decodes.
#include "Fuzzing.hpp"
#include "WayfellCore/FeedProtocol.hpp"

using namespace murvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line = fuzz::text(data, size);
  auto head = FeedCommandHead::read(line);
  if (auto command = FeedCommand::decode(line)) {
    auto again = FeedCommand::decode(command->encode());
    fuzz::require(again && again->toJSON() == command->toJSON(), "a command reads back from its encoding");
    fuzz::require(head.id == command->id && head.kind == rawValue(command->kind) && !head.unknownKind(),
                  "the head of a command is its id and kind");
  }
  if (auto message = FeedMessage::decode(line)) {
    auto again = FeedMessage::decode(message->encode());
    fuzz::require(again && again->toJSON() == message->toJSON(), "a message reads back from its encoding");
  }
  return 0;
}
