# Writes a C++ source holding the bytes of every resources/bmp/NNNN-name.bmp,
# NNNN being its resource number. Run with -DBMP_DIR=... -DOUTPUT=...
file(GLOB bitmaps "${BMP_DIR}/[0-9][0-9][0-9][0-9]-*.bmp")
list(SORT bitmaps)

set(arrays "")
set(table "")
foreach(bitmap ${bitmaps})
  get_filename_component(name "${bitmap}" NAME)
  string(SUBSTRING "${name}" 0 4 number)
  string(REGEX REPLACE "^0+" "" id "${number}")
  file(READ "${bitmap}" hex HEX)
  string(LENGTH "${hex}" length)
  # Eight bytes a line; the tail that does not fill a line is done one byte at a time.
  math(EXPR whole "(${length} / 16) * 16")
  string(SUBSTRING "${hex}" 0 ${whole} head)
  string(SUBSTRING "${hex}" ${whole} -1 tail)
  string(REGEX REPLACE "(..)(..)(..)(..)(..)(..)(..)(..)"
         "    0x\\1, 0x\\2, 0x\\3, 0x\\4, 0x\\5, 0x\\6, 0x\\7, 0x\\8,\n" head "${head}")
  string(REGEX REPLACE "(..)" "0x\\1, " tail "${tail}")
  string(APPEND arrays "// ${name}\nconst unsigned char kResource${id}[] = {\n${head}    ${tail}\n};\n\n")
  string(APPEND table "    {${id}, kResource${id}, sizeof kResource${id}},\n")
endforeach()

file(WRITE "${OUTPUT}.tmp"
"// Generated from resources/bmp by resources/embed_resources.cmake; edits are overwritten.
#include \"resources/embedded_resources.h\"

namespace {

${arrays}const EmbeddedResource kResources[] = {
${table}};

} // namespace

const EmbeddedResource* findEmbeddedResource(int id)
{
    for (const EmbeddedResource& resource : kResources)
        if (resource.id == id)
            return &resource;
    return nullptr;
}
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
