#include "platform/gui/font_files.h"

#include <fontconfig/fontconfig.h>

#include <mutex>

namespace gui_detail {

FontFile NewestFontFile(const std::string& family, bool bold, bool italic) {
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  FontFile best;
  if (!FcInit()) return best;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FONTVERSION, FC_FONTFORMAT, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
  for (int i = 0; fonts && i < fonts->nfont; ++i) {
    FcChar8* file = nullptr;
    FcChar8* format = nullptr;
    int index = 0, version = 0;
    if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !file) continue;
    // Outline fonts only; QRawFont reads TrueType and OpenType files.
    if (FcPatternGetString(fonts->fonts[i], FC_FONTFORMAT, 0, &format) == FcResultMatch && format &&
        std::string(reinterpret_cast<const char*>(format)) != "TrueType" &&
        std::string(reinterpret_cast<const char*>(format)) != "CFF")
      continue;
    FcPatternGetInteger(fonts->fonts[i], FC_INDEX, 0, &index);
    FcPatternGetInteger(fonts->fonts[i], FC_FONTVERSION, 0, &version);
    std::string path(reinterpret_cast<const char*>(file));
    // The newest revision; among equal ones the first path in byte order,
    // so the choice does not follow the order the directories were read.
    if (best.path.empty() || version > best.revision || (version == best.revision && path < best.path))
      best = FontFile{path, index, version};
  }
  if (fonts) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return best;
}

}  // namespace gui_detail
