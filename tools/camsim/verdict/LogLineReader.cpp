/*
 * Reads one log line as a JSON object into flat pairs of name and text. It is a recursive descent
 * parser: object() handles the top level, value() chooses by the first character, and nested()
 * calls back into value() for what lies inside. They share one cursor, at_, which each leaves just
 * behind what it has read, and fail() takes the reported column from it. Strings are kept
 * unescaped, numbers and words as written, and nested arrays and objects as empty text.
 */
#include "LogLineReader.h"

#include <cstdint>

namespace {

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    LogFields object()
    {
        LogFields fields;
        space();
        expect('{');
        space();
        // An empty object is accepted here alone. After a comma a name must follow, so {"a":1,}
        // fails.
        if (take('}'))
            return finish(std::move(fields));
        for (;;) {
            space();
            const std::size_t nameAt = at_;
            std::string name = string();
            if (fields.find(name)) {
                // Moves the cursor back so that the column points at the repeated name, not behind
                // it.
                at_ = nameAt;
                fail("a field named twice");
            }
            space();
            expect(':');
            space();
            // The local variable hides the method of the same name, hence this->. Depth 1 is the
            // line's own object.
            std::string value = this->value(1);
            fields.add(std::move(name), std::move(value));
            space();
            if (take('}'))
                return finish(std::move(fields));
            expect(',');
        }
    }

private:
    LogFields finish(LogFields fields)
    {
        space();
        if (at_ != text_.size())
            fail("text after the object");
        return fields;
    }

    // The cursor counts bytes from 0, the reported column from 1.
    [[noreturn]] void fail(const std::string& what) const { throw LogLineError(at_ + 1, what); }

    void space()
    {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r'))
            ++at_;
    }
    bool take(char c)
    {
        // Moves on just when the character matches, so callers can try one alternative after
        // another.
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    void expect(char c)
    {
        if (!take(c))
            fail(std::string("'") + c + "' expected");
    }

    std::string value(int depth)
    {
        if (at_ >= text_.size())
            fail("a value expected");
        const char c = text_[at_];
        if (c == '"')
            return string();
        if (c == '{' || c == '[') {
            nested(depth + 1);
            return {};
        }
        // Compares no further than the word itself: "truex" gives "true", and the x then fails
        // where a comma or closing bracket is expected.
        for (const std::string_view word : {"true", "false", "null"})
            if (text_.substr(at_, word.size()) == word) {
                at_ += word.size();
                return std::string(word);
            }
        return number();
    }

    // An array or object inside the line: read to its end, kept nowhere.
    void nested(int depth)
    {
        // Limits the recursion between value() and nested(), so a long run of opening brackets
        // ends in an error instead of using up the stack.
        if (depth > MaxDepth)
            fail("nested too deep");
        const char close = text_[at_] == '{' ? '}' : ']';
        const bool object = close == '}';
        ++at_;
        space();
        if (take(close))
            return;
        for (;;) {
            space();
            if (object) {
                // The name is dropped, but reading it moves the cursor on and checks its syntax.
                string();
                space();
                expect(':');
                space();
            }
            value(depth);
            space();
            if (take(close))
                return;
            expect(',');
        }
    }

    std::string number()
    {
        const std::size_t start = at_;
        take('-');
        if (!digits())
            fail("a value expected");
        if (take('.') && !digits())
            fail("digits expected after '.'");
        if (take('e') || take('E')) {
            if (!take('+'))
                take('-');
            if (!digits())
                fail("digits expected in the exponent");
        }
        // Kept as written, so no digits are lost here; whoever uses the field converts it to the
        // type and range needed.
        return std::string(text_.substr(start, at_ - start));
    }
    bool digits()
    {
        const std::size_t start = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9')
            ++at_;
        return at_ > start;
    }

    std::string string()
    {
        expect('"');
        std::string out;
        for (;;) {
            if (at_ >= text_.size())
                fail("the string never ends");
            const char c = text_[at_++];
            if (c == '"')
                return out;
            // char may be signed, and without the cast the bytes of UTF-8 text from 0x80 up would
            // count as negative and be refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20)
                fail("a control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size())
                fail("the string never ends");
            const char escaped = text_[at_++];
            switch (escaped) {
            case '"': case '\\': case '/': out += escaped; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': unicode(out); break;
            // Steps back so that the column names the character after the backslash. No break is
            // needed, as fail() does not return.
            default: --at_; fail("an unknown escape");
            }
        }
    }

    // \uXXXX as UTF-8; surrogates are kept as the replacement character,
    // since camsim writes only \u00XX.
    void unicode(std::string& out)
    {
        std::uint32_t code = 0;
        for (int k = 0; k < 4; ++k) {
            if (at_ >= text_.size())
                fail("four hex digits expected after \\u");
            const char h = text_[at_];
            const int digit = h >= '0' && h <= '9' ? h - '0'
                : h >= 'a' && h <= 'f'             ? h - 'a' + 10
                : h >= 'A' && h <= 'F'             ? h - 'A' + 10
                                                   : -1;
            if (digit < 0)
                fail("four hex digits expected after \\u");
            code = code * 16 + static_cast<std::uint32_t>(digit);
            ++at_;
        }
        // Each half of a surrogate pair is replaced by itself, so a pair comes out as two
        // replacement characters.
        if (code >= 0xD800 && code <= 0xDFFF)
            code = 0xFFFD;
        if (code < 0x80)
            out += static_cast<char>(code);
        else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

} // namespace

LogFields readLogLine(std::string_view line)
{
    // Checked before any parsing; a line of exactly MaxLineBytes still passes, and the column
    // given is that of the first byte too many.
    if (line.size() > MaxLineBytes)
        throw LogLineError(MaxLineBytes + 1, "the line is longer than " + std::to_string(MaxLineBytes) + " bytes");
    return Reader(line).object();
}
