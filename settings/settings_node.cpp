/*
 * Keeps settings as a tree of named nodes and converts it to and from a tagged text. A node is
 * written as an opening tag, its value in square brackets if it has one, its children and a
 * closing tag; the parser rebuilds the tree with a stack of open nodes. SetByPath and StoreAt call
 * each other to walk a slash-separated path, adding nodes that are missing. SettingsTextReadsBack
 * tests whether the parser would restore what the writer puts out.
 */
#include "settings/settings_node.h"

#include <cstring>
#include <utility>

namespace orv {
namespace {

constexpr std::string_view kRootName = "Root";

// Paths and parsed tokens are cut to the same limit.
std::string_view Cut(std::string_view text) {
    return text.substr(0, kSettingsTokenLimit);
}

std::string ChildPath(const SettingsNode& parent, std::string_view name) {
    // The root's path is empty, so its children have no leading slash: "a", then "a/b".
    if (parent.path.empty()) {
        return std::string(name);
    }
    return parent.path + "/" + std::string(name);
}

SettingsNode& AppendChild(SettingsNode& parent, std::string_view name) {
    SettingsNode child;
    child.name = std::string(name);
    child.path = ChildPath(parent, name);
    child.depth = parent.depth + 1;
    parent.children.push_back(std::move(child));
    // The reference points into parent.children, so a later append to the same parent can
    // invalidate it.
    return parent.children.back();
}

void StoreAt(SettingsNode& node, std::string_view rest, const std::string& value) {
    // An empty rest ends the walk, so "a" and "a/" both set the value of a.
    if (rest.empty()) {
        node.value = value;
    } else {
        SetByPath(node, std::string(rest), value);
    }
}

void AppendText(const SettingsNode& node, std::string& text) {
    const bool writesLines = node.name != kRootName;
    // Depths 0 and 1 get no tabs and depth 3 gets two; the test keeps depth 0 from going below
    // zero.
    const std::string indent(node.depth > 1 ? node.depth - 1 : 0, '\t');
    if (writesLines) {
        text += indent + "<" + node.name + ">\n";
        if (!node.value.empty()) {
            text += indent + "[" + node.value + "]\n";
        }
    }
    for (const SettingsNode& child : node.children) {
        AppendText(child, text);
    }
    if (writesLines) {
        text += indent + "</" + node.name + ">\n";
    }
}

// The bytes of a token that starts at begin and ends at the first end byte or at the end of
// the text; next is where scanning resumes.
std::string_view TokenBody(std::string_view text, std::size_t begin, char end, std::size_t& next) {
    const std::size_t stop = text.find(end, begin);
    const std::size_t bodyEnd = stop == std::string_view::npos ? text.size() : stop;
    // Scanning resumes after the whole token even when Cut shortens its body, so the surplus is
    // not read as tags. Without an end byte the token takes the rest of the text.
    next = stop == std::string_view::npos ? text.size() : stop + 1;
    return Cut(text.substr(begin, bodyEnd - begin));
}

bool NameReadsBack(const std::string& name) {
    // A node named Root would be written without tags, and a leading slash would read as a closing
    // tag. The explicit length of 2 keeps the NUL in the set of searched bytes.
    return name != kRootName && name.size() <= kSettingsTokenLimit &&
           name.find_first_of(std::string_view(">\0", 2)) == std::string::npos &&
           (name.empty() || name.front() != '/');
}

bool SubtreeReadsBack(const SettingsNode& node) {
    for (const SettingsNode& child : node.children) {
        // Tests the children only; the top node has its own rules in SettingsTextReadsBack.
        if (child.depth != node.depth + 1 || child.depth > kSettingsDepthLimit ||
            !NameReadsBack(child.name) ||
            CheckSettingsValue(child.value) != SettingsValueFault::kNone ||
            !SubtreeReadsBack(child)) {
            return false;
        }
    }
    return true;
}

}  // namespace

SettingsValueFault CheckSettingsValue(std::string_view value) {
    // Only these two bytes would cut a value short; tags and opening brackets inside it read back
    // unchanged. With several faults, the first one tested is reported.
    if (value.find(']') != std::string_view::npos) {
        return SettingsValueFault::kHoldsClosingBracket;
    }
    if (value.find('\0') != std::string_view::npos) {
        return SettingsValueFault::kHoldsNul;
    }
    if (value.size() > kSettingsTokenLimit) {
        return SettingsValueFault::kTooLong;
    }
    return SettingsValueFault::kNone;
}

bool SetByPath(SettingsNode& node, const std::string& relativePath, const std::string& value) {
    const std::string_view path(relativePath);
    const std::size_t slash = path.find('/');
    const std::string_view head = Cut(path.substr(0, slash));
    const std::string_view rest =
        slash == std::string_view::npos ? std::string_view() : Cut(path.substr(slash + 1));

    bool matched = false;
    // Siblings may share a name, and then each of them receives the value. Appending waits until
    // after the loop because it could invalidate the iteration.
    for (SettingsNode& child : node.children) {
        if (child.name == head) {
            matched = true;
            StoreAt(child, rest, value);
        }
    }
    if (!matched) {
        StoreAt(AppendChild(node, head), rest, value);
    }
    return true;
}

std::string SettingsText(const SettingsNode& root) {
    std::string text;
    AppendText(root, text);
    return text;
}

bool WriteSettingsText(const SettingsNode& root, char* buffer, std::size_t bufferSize) {
    const std::string text = SettingsText(root);
    // Equality is refused too, as the NUL needs a byte: 9 characters take a buffer of 10.
    if (buffer == nullptr || text.size() >= bufferSize) {
        return false;
    }
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return true;
}

SettingsNode ParseSettingsText(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    SettingsNode root;
    // Each open node is the last child of the one below it, and only the top one gains
    // children, so these pointers stay valid while the node is open.
    std::vector<SettingsNode*> open{&root};
    std::size_t position = 0;
    while (position < text.size()) {
        const char byte = text[position];
        // A lone '<' at the very end counts as an opening tag with an empty name.
        const bool closing = byte == '<' && position + 1 < text.size() && text[position + 1] == '/';
        SettingsNode& top = *open.back();
        if (byte == '[') {
            top.value = std::string(TokenBody(text, position + 1, ']', position));
        } else if (closing) {
            // The root is not a tag of the text, so nothing closes it.
            if (TokenBody(text, position + 2, '>', position) == top.name && open.size() > 1) {
                open.pop_back();
            }
        } else if (byte == '<') {
            const std::string_view name = TokenBody(text, position + 1, '>', position);
            // At the depth limit the tag is consumed but opens nothing, so a value after it goes
            // to the current top node.
            if (top.depth < kSettingsDepthLimit) {
                open.push_back(&AppendChild(top, name));
            }
        } else {
            // Skips the writer's tabs and newlines, and any other byte between tokens.
            ++position;
        }
    }
    // Nodes left open need no closing step, as they joined the tree when their tag was read.
    return root;
}

SettingsNode ParseSettingsText(const char* text) {
    // A string_view must not be built from a null pointer, so null is parsed as empty text.
    return ParseSettingsText(text == nullptr ? std::string_view() : std::string_view(text));
}

bool SettingsTextReadsBack(const SettingsNode& root) {
    // The writer puts out nothing of the root itself, so it must already match the root that
    // parsing starts from.
    return root.name == kRootName && root.value.empty() && root.depth == 0 &&
           SubtreeReadsBack(root);
}

}  // namespace orv
