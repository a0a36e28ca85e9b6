// json_read.cpp - a small recursive-descent JSON reader, and the string
// quoting the arena's JSON writers share.
#include "json_read.h"

#include <cstdio>  // snprintf of control characters
#include <cstdlib> // strtod

//----------------------------------------------------------------------------
// Reading
//----------------------------------------------------------------------------
namespace
{
// Walks one cursor, i, forward over the borrowed text. value() picks a branch by the first
// character, calls itself for members and items and hands strings and words to string() and
// literal(). Each step returns false on failure, which unwinds to json_parse with error set.
// json_parse then refuses leftover text, while json_quote works apart from the reader, writing
// escapes that string() can undo.
struct Reader {
    const std::string &t;
    size_t i = 0;
    std::string error;

    void space()
    {
        while (i < t.size() && (t[i] == ' ' || t[i] == '\n' || t[i] == '\r' || t[i] == '\t')) ++i;
    }
    bool fail(const std::string &why)
    {
        // Only the first reason is kept: it comes from the innermost call, and callers that fail
        // in turn while unwinding would otherwise replace it with a vaguer one.
        if (error.empty()) error = why + " at byte " + std::to_string(i);
        return false;
    }
    bool literal(const char *word)
    {
        const std::string w = word;
        // Near the end of the text compare() takes only the bytes left, so a cut-off "tru" is
        // unequal rather than read past the end.
        if (t.compare(i, w.size(), w) != 0) return fail("unknown word");
        i += w.size();
        return true;
    }
    bool string(std::string &out)
    {
        if (t[i] != '"') return fail("a string expected");
        ++i;
        while (i < t.size() && t[i] != '"') {
            char c = t[i++];
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the last byte leaves the loop here and is reported below as an
            // unterminated string.
            if (i >= t.size()) break;
            c = t[i++];
            switch (c) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'u': {
                if (i + 4 > t.size()) return fail("a short \\u escape");
                const unsigned code = static_cast<unsigned>(std::strtoul(t.substr(i, 4).c_str(), nullptr, 16));
                i += 4;
                // The writers escape only control characters this way.
                if (code < 0x80)
                    out += static_cast<char>(code);
                else
                    return fail("a \\u escape beyond ASCII");
                break;
            }
            default:
                out += c;
                break; // \" \\ \/
            }
        }
        // The loop ends at a closing quote or at the end of the text; only the first may be
        // stepped over.
        if (i >= t.size()) return fail("an unterminated string");
        ++i;
        return true;
    }
    bool value(JsonValue &v, int depth)
    {
        // The outermost value has depth 0, so 65 nested levels pass and the 66th is refused; this
        // bounds the recursion and so the stack.
        if (depth > 64) return fail("nesting too deep");
        space();
        if (i >= t.size()) return fail("a value expected");
        const char c = t[i];
        if (c == '{') {
            v.kind = JsonValue::object;
            ++i;
            space();
            // The empty object is taken before the loop, which demands a member on each pass; a
            // '}' straight after a comma therefore fails.
            if (i < t.size() && t[i] == '}') return ++i, true;
            for (;;) {
                space();
                // Fresh for each member, since string() appends to what it is given.
                std::string key;
                if (i >= t.size() || !string(key)) return fail("a member name expected");
                space();
                if (i >= t.size() || t[i] != ':') return fail("':' expected");
                ++i;
                if (!value(v.members[key], depth + 1)) return false;
                space();
                if (i < t.size() && t[i] == ',') {
                    ++i;
                    continue;
                }
                if (i < t.size() && t[i] == '}') return ++i, true;
                return fail("',' or '}' expected");
            }
        }
        if (c == '[') {
            v.kind = JsonValue::array;
            ++i;
            space();
            if (i < t.size() && t[i] == ']') return ++i, true;
            for (;;) {
                // The item is parsed in place; nested arrays grow their own vectors, so this
                // reference stays valid during the call.
                v.items.emplace_back();
                if (!value(v.items.back(), depth + 1)) return false;
                space();
                if (i < t.size() && t[i] == ',') {
                    ++i;
                    continue;
                }
                if (i < t.size() && t[i] == ']') return ++i, true;
                return fail("',' or ']' expected");
            }
        }
        if (c == '"') {
            v.kind = JsonValue::string;
            return string(v.s);
        }
        if (c == 't') return v.kind = JsonValue::boolean, v.b = true, literal("true");
        if (c == 'f') return v.kind = JsonValue::boolean, v.b = false, literal("false");
        if (c == 'n') return v.kind = JsonValue::null, literal("null");
        char *end = nullptr;
        v.n = std::strtod(t.c_str() + i, &end);
        if (end == t.c_str() + i) return fail("a value expected");
        v.kind = JsonValue::number;
        const size_t start = i;
        i = static_cast<size_t>(end - t.c_str());
        // For example 9007199254740993 becomes 9007199254740992 in n, while s keeps the exact
        // digits.
        v.s = t.substr(start, i - start); // the digits, for integers beyond a double's
        return true;
    }
};
} // namespace

const JsonValue &JsonValue::operator[](const std::string &key) const
{
    // Static, so the returned reference outlives the call; having no members itself, it lets
    // chained lookups through a missing key end in null too.
    static const JsonValue none;
    const auto it = members.find(key);
    return it == members.end() ? none : it->second;
}

bool json_parse(const std::string &text, JsonValue &out, std::string &error)
{
    Reader r{text, 0, ""};
    out = JsonValue{};
    if (!r.value(out, 0)) return error = r.error, false;
    r.space();
    // For "1 2" the cursor stops at byte 2 of 3, so the text is refused although its first value
    // parsed.
    if (r.i != text.size()) return error = "more after the value at byte " + std::to_string(r.i), false;
    return true;
}

//----------------------------------------------------------------------------
// Writing
//----------------------------------------------------------------------------
std::string json_quote(const std::string &s)
{
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            // The unsigned cast keeps bytes from 0x80 up, negative where char is signed, out of
            // this branch; they are copied unchanged.
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned>(c));
            out += esc;
        } else {
            out += c;
        }
    }
    return out + "\"";
}
