// The station web service's request reading: the input as a query string
// (decoded, then read as parameters) and as a POST body. Whatever is
// accepted must hold only times in the database's form; whatever is refused
// must say why.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "request.h"
#include "scratch.h"

namespace {

void check_times(const respserve::Request& request) {
  const auto check = [](const std::optional<std::string>& time) {
    if (time && (time->size() != 19 || (*time)[4] != '/' || (*time)[10] != ' '))
      fuzz::fail("an accepted time reads \"" + *time + "\"");
  };
  for (const auto& s : request.selections) {
    check(s.starttime);
    check(s.endtime);
  }
  for (const auto* t : {&request.startbefore, &request.startafter, &request.endbefore, &request.endafter,
                        &request.updatedafter})
    check(*t);
}

void check(const std::optional<std::string>& refused, const respserve::Request& request) {
  if (refused) {
    if (refused->empty()) fuzz::fail("a request refused without a reason");
    return;
  }
  if (request.selections.empty()) fuzz::fail("a request accepted without a selection");
  check_times(request);
  for (const auto& s : request.selections) {
    s.network.matches("XN");
    s.location.matches("");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  respserve::Parameters parameters;
  respserve::Request request;
  std::optional<std::string> refused = respserve::decode_query_string(input, parameters);
  if (!refused) refused = respserve::read_parameters(parameters, request);
  check(refused, request);
  respserve::Request posted;
  check(respserve::read_post_body(input, posted), posted);
  return 0;
}
