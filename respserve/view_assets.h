#pragma once
// The scripts and styles of the web view, carried in the program so that an
// installed respserve serves them as the built one does: the view's own and
// those of the charting library, made part of the build from what npm
// installed into the build tree.

#include <span>
#include <string_view>

namespace respserve {

struct ViewAsset {
  std::string_view name;  // the file name under /respdb/static/
  std::string_view type;  // its Content-Type
  std::string_view content;
};

extern const std::span<const ViewAsset> view_assets;

}  // namespace respserve
