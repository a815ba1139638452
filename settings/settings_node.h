// The settings tree and its tagged text form.
//
// The text has one line per tag or value: "<Name>", "[value]", children, "</Name>", each line
// indented by depth - 1 tabs and ended by a line feed. A node named "Root" writes no lines of
// its own. There is no escape: see SettingsTextReadsBack for what the text can carry.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// One node of the settings tree. Plain value type: copying copies the whole subtree.
struct SettingsNode {
    std::string name = "Root";
    std::string path;   // names from the top level down to this node, joined by "/"
    std::string value;  // empty: the node has no value
    std::vector<SettingsNode> children;
    int depth = 0;  // 0 for the root, parent's depth + 1 below it
};

// Longest tag name or value the parser keeps, and longest path head or rest SetByPath takes;
// longer ones are cut to this many bytes.
constexpr std::size_t kSettingsTokenLimit = 511;

// Deepest node the parser builds below the root; deeper opening tags in a text are skipped.
constexpr int kSettingsDepthLimit = 64;

// Stores value under the "/"-separated relativePath below node, creating missing nodes. Every
// child whose name matches a path step is followed, not only the first. Always returns true.
bool SetByPath(SettingsNode& node, const std::string& relativePath, const std::string& value);

// The text form of root and its subtree, without a terminating NUL.
std::string SettingsText(const SettingsNode& root);

// Writes SettingsText(root) and one NUL byte into buffer. Returns false, writing nothing, when
// they do not fit in bufferSize bytes.
bool WriteSettingsText(const SettingsNode& root, char* buffer, std::size_t bufferSize);

// Builds a new root from text, which ends at its first NUL byte or at its end. Never fails:
// malformed text gives some tree (unmatched closing tags are ignored, open nodes stay).
SettingsNode ParseSettingsText(std::string_view text);
SettingsNode ParseSettingsText(const char* text);

// Why a value would not read back as written: the text ends a value at its first "]" or NUL
// byte and keeps at most kSettingsTokenLimit bytes of it.
enum class SettingsValueFault { kNone, kHoldsClosingBracket, kHoldsNul, kTooLong };

// The first fault of value in the order of the enum, kNone when it reads back as written.
SettingsValueFault CheckSettingsValue(std::string_view value);

// True when parsing SettingsText(root) rebuilds root exactly (names, values, order, depths):
// root is named "Root" and has no value; no node below it is named "Root", has a name that
// holds ">" or a NUL byte or begins with "/", or a value that holds "]" or a NUL byte; no name
// or value is longer than kSettingsTokenLimit; depths run 0, 1, 2... down to at most
// kSettingsDepthLimit.
bool SettingsTextReadsBack(const SettingsNode& root);

}  // namespace orv
