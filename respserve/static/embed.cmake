# Writes OUTPUT, a C++ source holding the files of ASSETS (a list of
# NAME|MEDIA-TYPE|PATH, texts in UTF-8) as the view_assets of view_assets.h.
#   cmake -DOUTPUT=… -DASSETS=… -P embed.cmake
set(arrays "")
set(entries "")
set(index 0)
foreach(asset IN LISTS ASSETS)
  string(REPLACE "|" ";" parts "${asset}")
  list(GET parts 0 name)
  list(GET parts 1 type)
  list(GET parts 2 path)
  file(READ "${path}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const unsigned char asset_${index}[] = {${bytes}};\n")
  string(APPEND entries "    {\"${name}\", \"${type}; charset=utf-8\", {reinterpret_cast<const char*>(asset_${index}), sizeof asset_${index}}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.new"
  "// Made by respserve/static/embed.cmake at build time.\n#include \"view_assets.h\"\n\n"
  "namespace respserve {\nnamespace {\n\n${arrays}\nconst ViewAsset assets[] = {\n${entries}};\n\n}  // namespace\n\n"
  "const std::span<const ViewAsset> view_assets(assets);\n\n}  // namespace respserve\n")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
