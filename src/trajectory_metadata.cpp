/*
 * Reads a trajectory metadata file of tags, each followed by its values, into trajectory_metadata,
 * and maps field numbers back to the parsed column indices. parse loads the whole file as one
 * string and walks it with token_stream: next_tag finds each tag past any '#' comments, and next
 * reads the values after it. The values go into a local copy, and the mandatory tags are counted
 * as they appear. Rules that involve several tags, then the mandatory counts, then the column
 * bounds are checked in that order, and only then does the copy replace *this. Failures leave as
 * e_any, with a description that starts with the parsing context and ends with the file's path.
 */
#include "trajectory_metadata.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>

#include "e_any.h"
#include "path_diagnosis.h"

namespace {

// The six characters that isspace accepts in the C locale, so the carriage return of a CRLF line
// end is skipped like any space.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Splits a text into white-space separated tokens, one at a time.
class token_stream {
public:
    // Holds a reference, not a copy: the text must outlive the stream, and every view it returns
    // points into that text.
    explicit token_stream(const std::string& text) : text_(text) {}

    /// The next tag: the next token outside comments (a token starting with "#" comments out the rest of
    /// its line), or an empty view at the end of the text.
    std::string_view next_tag() {
        // A '#' opens a comment only where a tag is expected: a value read with next() is taken as
        // it stands, so "COMMENT #" gives '#' as the value. A '#' inside a token, as in "a#b",
        // opens nothing.
        for (;;) {
            const std::string_view token = next();
            // After a comment token the scan stops on the newline without consuming it; the next
            // call to next() skips it as a blank, so a comment at the very end of the text yields
            // an empty view.
            if (token.empty() || token[0] != '#') return token;
            while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
        }
    }

    /// The next token, or an empty view at the end of the text.
    std::string_view next() {
        while (pos_ < text_.size() && is_blank(text_[pos_])) ++pos_;
        // start is where the token begins once blanks are skipped; at the end of the text it
        // equals pos_, and the view is empty, which callers read as end of input.
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !is_blank(text_[pos_])) ++pos_;
        return std::string_view(text_).substr(start, pos_ - start);
    }

private:
    const std::string& text_;
    // Only ever grows, so each token is handed out once.
    std::size_t pos_ = 0;
};

// A decimal integer read from the leading digits of a token (an optional sign, then digits; "12x" gives
// 12). Throws std::invalid_argument without digits and std::out_of_range outside 32 bits.
std::int32_t to_int(std::string_view token) { return static_cast<std::int32_t>(std::stoi(std::string(token))); }

// Used only in the message for an unknown tag, so it has to be kept in step with the branches of
// parse.
constexpr const char* accepted_tags =
    "NO_HEADER_ROWS, NO_FOOTER_ROWS, NO_TOTAL_COLS, SEPARATOR, COMMENT, COL_TIME, COLS_POS, COLS_VEL, COLS_ATT, "
    "COLS_QUAT, QUAT_ORDER, COLS_STD_POS, COLS_STD_VEL, COLS_STD_ATT, COLS_COR_POS, COLS_COR_VEL, COLS_COR_ATT, "
    "UNITS_TIME, UNITS_POS, UNITS_VEL, UNITS_ATT";

// The one character of a SEPARATOR or COMMENT value; it may not be part of a number or a blank.
char single_character(std::string_view tag, std::string_view value) {
    // Rejects digits, the point, signs, the exponent letters and the letters of inf and nan in
    // either case, so the character can't be read as part of a number. An empty value at the end
    // of the text fails the size test.
    const bool usable = value.size() == 1 && std::string_view("0123456789.+-eEinfaINFA").find(value[0]) ==
                                                 std::string_view::npos;
    if (!usable)
        throw e_any(std::string(tag) + " takes one character that cannot be part of a number, such as , or ; (\"" +
                    std::string(value) + "\")");
    return value[0];
}

// How often a tag that must appear exactly once was seen; parse rejects both zero and a repeat.
struct mandatory_tag {
    const char* name;
    int count;
};

}  // namespace

// Field 0 is the time column; fields 1 to 27 run through the nine triples in the order of triples,
// three per triple. For example, k = 5 gives (5 − 1) / 3 = 1, which is cols_vel, and (5 − 1) % 3 =
// 1, which is its second column. The quaternion columns have no field number.
std::int32_t trajectory_metadata::column_of_field(int k) const {
    if (k == 0) return col_time;
    const std::int32_t* triples[9] = {cols_pos,     cols_vel,     cols_att,     cols_std_pos, cols_std_vel,
                                      cols_std_att, cols_cor_pos, cols_cor_vel, cols_cor_att};
    // The range test comes before the indexing, so any k other than 0 to 27 returns −1 without
    // reading past triples.
    if (k < 1 || k > 27) return -1;
    return triples[(k - 1) / 3][(k - 1) % 3];
}

void trajectory_metadata::parse(const std::string& path) {
    // Binary mode keeps line ends as they are; the '\r' of a CRLF end is dropped later as a blank.
    std::ifstream file(path, std::ios::in | std::ios::binary);
    if (!file.is_open())
        throw e_any("Unable to open the input stream of the trajectory metadata file (" + path + " " +
                    path_diagnosis::why_unreadable(path) + ")");
    // tag and value are views into this string, so it must stay alive for the whole parse.
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

    // The fields are filled on this copy, so *this keeps its previous values whenever anything
    // below throws.
    trajectory_metadata m;
    // These six tags must each appear exactly once; every other tag is optional.
    mandatory_tag mandatory[6] = {{"NO_HEADER_ROWS", 0}, {"NO_TOTAL_COLS", 0}, {"COL_TIME", 0},
                                  {"COLS_POS", 0},       {"UNITS_TIME", 0},    {"UNITS_POS", 0}};
    token_stream tokens(text);
    std::string_view tag;
    std::string_view value;

    // Every value passes through value, so that the integer error below can name the last one
    // read.
    const auto next_value = [&]() {
        value = tokens.next();
        return value;
    };
    // A value missing at the end of the text is an empty token, and to_int throws on it.
    const auto read_ints = [&](std::int32_t* target, int n) {
        for (int i = 0; i < n; ++i) target[i] = to_int(next_value());
    };
    // Tags that are not mandatory match no entry and count nothing.
    const auto count = [&](std::string_view name) {
        for (auto& t : mandatory)
            if (name == t.name) ++t.count;
    };

    try {
        bool quat_order_given = false;
        // Tags may come in any order. An optional tag given twice keeps its last values.
        for (tag = tokens.next_tag(); !tag.empty(); tag = tokens.next_tag()) {
            // Cleared so that an error report never shows a value left over from the previous tag.
            value = std::string_view();
            if (tag == "NO_HEADER_ROWS") {
                read_ints(&m.no_header_rows, 1);
            } else if (tag == "NO_FOOTER_ROWS") {
                read_ints(&m.no_footer_rows, 1);
            } else if (tag == "NO_TOTAL_COLS") {
                read_ints(&m.no_total_cols, 1);
            } else if (tag == "COL_TIME") {
                read_ints(&m.col_time, 1);
            } else if (tag == "COLS_POS") {
                read_ints(m.cols_pos, 3);
            } else if (tag == "COLS_VEL") {
                read_ints(m.cols_vel, 3);
            } else if (tag == "COLS_ATT") {
                read_ints(m.cols_att, 3);
            } else if (tag == "COLS_STD_POS") {
                read_ints(m.cols_std_pos, 3);
            } else if (tag == "COLS_STD_VEL") {
                read_ints(m.cols_std_vel, 3);
            } else if (tag == "COLS_STD_ATT") {
                read_ints(m.cols_std_att, 3);
            } else if (tag == "COLS_COR_POS") {
                read_ints(m.cols_cor_pos, 3);
            } else if (tag == "COLS_COR_VEL") {
                read_ints(m.cols_cor_vel, 3);
            } else if (tag == "COLS_COR_ATT") {
                read_ints(m.cols_cor_att, 3);
            } else if (tag == "COLS_QUAT") {
                read_ints(m.cols_quat, 4);
            } else if (tag == "QUAT_ORDER") {
                next_value();
                // An empty value at the end of the text fails this test as well.
                if (value != "wxyz" && value != "xyzw")
                    throw e_any("QUAT_ORDER takes wxyz (scalar first) or xyzw (scalar last) (\"" +
                                std::string(value) + "\")");
                m.quat_scalar_first = value == "wxyz";
                quat_order_given = true;
            } else if (tag == "SEPARATOR") {
                m.separator = single_character(tag, next_value());
            } else if (tag == "COMMENT") {
                m.comment = single_character(tag, next_value());
            } else if (tag == "UNITS_TIME") {
                m.units_time = std::string(next_value());
            } else if (tag == "UNITS_POS") {
                // Three tokens each. Tokens missing at the end of the text become empty strings,
                // without an error.
                for (auto& u : m.units_pos) u = std::string(next_value());
            } else if (tag == "UNITS_VEL") {
                for (auto& u : m.units_vel) u = std::string(next_value());
            } else if (tag == "UNITS_ATT") {
                for (auto& u : m.units_att) u = std::string(next_value());
            } else {
                throw e_any("Unrecognised tag at trajectory metadata file. (tag \"" + std::string(tag) +
                            "\"; accepted tags: " + accepted_tags + ")");
            }
            // A tag is counted only after its values were read without throwing.
            count(tag);
        }
        // These rules need every tag to have been seen, so they run after the loop.
        if (m.has_quaternion() && m.cols_att[0] >= 1)
            throw e_any("COLS_QUAT and COLS_ATT both give the attitude: keep one of them");
        if (m.has_quaternion() && !quat_order_given)
            throw e_any("COLS_QUAT needs QUAT_ORDER wxyz (scalar first) or xyzw (scalar last)");
        // A separator of '\0' is exempt from this check.
        if (m.separator != '\0' && m.separator == m.comment)
            throw e_any("SEPARATOR and COMMENT must be different characters");
    } catch (e_any& e) {
        // e_any is caught first, so its own message is kept: the context goes before it, the path
        // after it, and the same object is rethrown.
        e.set_description("Error while parsing the trajectory metadata file. " + e._description() + " (" + path +
                          ")");
        throw;
    } catch (const std::exception&) {
        throw e_any("Error while parsing the trajectory metadata file (value \"" + std::string(value) +
                    "\" of tag " + std::string(tag) + " is not a 32-bit integer; " + path + ")");
    }

    // A repeat is rejected like an absence: NO_HEADER_ROWS given twice reports "given 2 times".
    for (const auto& t : mandatory) {
        if (t.count != 1)
            throw e_any("Incomplete metadata folder. All mandatory fields were not found (" + std::string(t.name) +
                        " given " + std::to_string(t.count) + " times; " + path + ")");
    }

    // Only these columns are bounded by NO_TOTAL_COLS, and only from above; COL_TIME and the three
    // correlation triples are not in this check.
    const std::int32_t* checked[7] = {m.cols_pos,     m.cols_vel,     m.cols_att,    m.cols_std_pos,
                                      m.cols_std_vel, m.cols_std_att, m.cols_quat};
    for (const std::int32_t* triple : checked) {
        // cols_quat holds four columns, and every other entry here holds three.
        for (int i = 0; i < (triple == m.cols_quat ? 4 : 3); ++i) {
            if (m.no_total_cols < triple[i])
                throw e_any("Invalid column index found at metadata file. (column " + std::to_string(triple[i]) +
                            " with NO_TOTAL_COLS " + std::to_string(m.no_total_cols) + "; " + path + ")");
        }
    }

    *this = m;
}
