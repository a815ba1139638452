#include "platform/desktop/text_font.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <fontconfig/fontconfig.h>

#include <map>

namespace orv::desktop {
namespace {

constexpr const char* kSansFamily = "sans";
constexpr Fl_Font kFirstFallbackSlot = FL_FREE_FONT;

// The characters of a UTF-8 text; null when the text is not valid UTF-8.
FcCharSet* CharactersOf(const std::string& text) {
    FcCharSet* characters = FcCharSetCreate();
    const auto* bytes = reinterpret_cast<const FcChar8*>(text.data());
    int left = static_cast<int>(text.size());
    while (left > 0) {
        FcChar32 character = 0;
        const int used = FcUtf8ToUcs4(bytes, &character, left);
        if (used <= 0) {
            FcCharSetDestroy(characters);
            return nullptr;
        }
        FcCharSetAddChar(characters, character);
        bytes += used;
        left -= used;
    }
    return characters;
}

// The best match for the sans family, weighted towards fonts that hold characters when they
// are given (coverage ranks before the family in the font configuration's matching); the
// caller destroys it. Null when nothing matches.
FcPattern* MatchSans(const FcCharSet* characters) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(kSansFamily));
    if (characters != nullptr) {
        FcPatternAddCharSet(pattern, FC_CHARSET, characters);
    }
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    return match;
}

bool Covers(const FcPattern* font, const FcCharSet* characters) {
    FcCharSet* held = nullptr;
    return font != nullptr && FcPatternGetCharSet(font, FC_CHARSET, 0, &held) == FcResultMatch &&
           FcCharSetIsSubset(characters, held);
}

std::string FamilyOf(const FcPattern* font) {
    FcChar8* family = nullptr;
    if (FcPatternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch) {
        return "";
    }
    return reinterpret_cast<const char*>(family);
}

// The toolkit font for family, registered on first use. The toolkit keeps the name's pointer;
// the names are the keys here, which stay in place for the whole process.
Fl_Font RegisteredFont(const std::string& family) {
    static std::map<std::string, Fl_Font> registered;  // user-interface thread only
    const std::string name = " " + family;             // ' ': the regular style
    auto found = registered.find(name);
    if (found == registered.end()) {
        const auto slot = static_cast<Fl_Font>(kFirstFallbackSlot + registered.size());
        found = registered.emplace(name, slot).first;
        Fl::set_font(slot, found->first.c_str());
    }
    return found->second;
}

// The family to draw characters in, when the sans font lacks some; "" when it has them all or
// no installed font has them all.
std::string FallbackFamily(const FcCharSet* characters) {
    FcPattern* sans = MatchSans(nullptr);
    const bool sansCovers = Covers(sans, characters);
    if (sans != nullptr) {
        FcPatternDestroy(sans);
    }
    if (sansCovers) {
        return "";
    }
    FcPattern* best = MatchSans(characters);
    std::string family = Covers(best, characters) ? FamilyOf(best) : "";
    if (best != nullptr) {
        FcPatternDestroy(best);
    }
    return family;
}

}  // namespace

int FontForText(const std::string& text) {
    if (!FcInit()) {
        return FL_HELVETICA;
    }
    FcCharSet* characters = CharactersOf(text);
    if (characters == nullptr) {
        return FL_HELVETICA;
    }
    const std::string family = FallbackFamily(characters);
    FcCharSetDestroy(characters);
    return family.empty() ? FL_HELVETICA : RegisteredFont(family);
}

}  // namespace orv::desktop
