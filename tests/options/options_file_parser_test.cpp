/*
 * Tests the options file reader: a tokenizer for paths and number lists, an ordered list of parse
 * errors, helpers over XML nodes, and options_file_parser itself. A parser is built on a file
 * path, optionally given a schema, and parsed only once; only then can a walk begin with
 * set_current_label on an absolute path, go deeper with set_current_sublabel and come back with
 * backtrack, each step kept on a label stack whose depth the tests follow. Values and attributes
 * are read from the current label and converted to numbers with range checks. Calls out of order
 * break preconditions whose contract text is checked, while missing labels, bad values and
 * unusable files throw and leave their messages in parse_errors.
 */
#include "options/options_file_parser.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "options/dom_node_utilities.h"
#include "e_any.h"
#include "options/options_file_parser_error_handler.h"
#include "options/parse_errors.h"
#include "options/string_tokenizer.h"
#include "temp_dir.h"
#include "contract_violation.h"

namespace {

// Fixture files live under the test data folder given by the build as PATHSCORE_TEST_DATA.
std::string fixture(const std::string& name) { return std::string(PATHSCORE_TEST_DATA) + "/options/" + name; }

/// The contract text of the violation thrown by call, with the printed report swallowed.
template <typename Violation, typename Call>
std::string violated_contract(Call&& call) {
    // If call throws nothing of type Violation the result stays empty, so the caller's comparison
    // fails; exceptions of any other type pass through.
    testing::internal::CaptureStdout();
    std::string contract;
    try {
        call();
    } catch (const Violation& v) {
        contract = v._contract();
    }
    testing::internal::GetCapturedStdout();
    return contract;
}

std::vector<std::string> all_tokens(const std::string& text, const std::string& delimiters) {
    string_tokenizer tokenizer(text, delimiters);
    std::vector<std::string> tokens;
    while (auto token = tokenizer.next_token()) tokens.push_back(*token);
    return tokens;
}

std::vector<std::string> messages(const parse_errors& errors) {
    std::vector<std::string> texts;
    // Errors are numbered from 1 to get_number_of_errors; index 0 and one past the end give a null
    // pointer.
    for (int i = 1; i <= errors.get_number_of_errors(); ++i) texts.push_back(errors.get_error(i)->_description());
    return texts;
}

class parsed_walk : public testing::Test {
protected:
    // Every test of this fixture starts from a parsed parser_walk.xml with no current label.
    void SetUp() override { parser.parse(); }

    /// Text of the child `name` of the current label.
    std::string child_text(const std::string& name) {
        // Steps one level into the first child called name and back again, so the caller's label
        // and depth are the same afterwards; a missing child throws and leaves them unchanged.
        parser.set_current_sublabel(name, 1);
        std::string text = parser.get_label_value();
        parser.backtrack();
        return text;
    }

    options_file_parser parser{fixture("parser_walk.xml")};
};

}  // namespace

// ---------------------------------------------------------------------------------------------------
// string_tokenizer

TEST(string_tokenizer, splits_at_any_delimiter_and_skips_runs) {
    const std::vector<std::string> expected{"a", "b", "c"};
    // Any character of the delimiter set splits, runs of them count as one, and leading or
    // trailing ones give no empty tokens, so //a\\/b/c still gives a, b, c.
    EXPECT_EQ(all_tokens("a/b/c", "/\\"), expected);
    EXPECT_EQ(all_tokens("a//b\\c/", "/\\"), expected);
    EXPECT_EQ(all_tokens("//a\\\\/b/c", "/\\"), expected);
    // A text made only of delimiters has no tokens, just like the empty text.
    EXPECT_TRUE(all_tokens("", "/\\").empty());
    EXPECT_TRUE(all_tokens("/\\//", "/\\").empty());
    EXPECT_EQ(all_tokens(" 1.5\t-2 \n 3e2 ", " \t\n"), (std::vector<std::string>{"1.5", "-2", "3e2"}));
}

TEST(string_tokenizer, counts_without_consuming) {
    string_tokenizer tokenizer("x//y/z/", "/");
    // count_tokens counts what is left without consuming it: "x//y/z/" has 3, and 2 once x is
    // taken.
    EXPECT_EQ(tokenizer.count_tokens(), 3);
    EXPECT_EQ(tokenizer.next_token(), "x");
    EXPECT_EQ(tokenizer.count_tokens(), 2);
    EXPECT_TRUE(tokenizer.has_more_tokens());
    tokenizer.next_token();
    tokenizer.next_token();
    EXPECT_FALSE(tokenizer.has_more_tokens());
    EXPECT_EQ(tokenizer.next_token(), std::nullopt);
}

// ---------------------------------------------------------------------------------------------------
// parse_errors, error handler, node utilities

TEST(parse_errors, keeps_messages_in_order_and_copies) {
    parse_errors errors;
    errors.add_error("one");
    errors.add_error("two");
    // The copy is independent: a third error added to the original leaves the copy at two.
    const parse_errors copy(errors);
    errors.add_error("three");
    EXPECT_EQ(copy.get_number_of_errors(), 2);
    EXPECT_EQ(copy.get_error(2)->_description(), "two");
    // Each message is kept as an e_I_parse_error whose description is the text that was added.
    EXPECT_EQ(copy.get_error(2)->_name_code(), "e_I_parse_error");
    EXPECT_EQ(copy.get_error(0), nullptr);
    EXPECT_EQ(copy.get_error(3), nullptr);
    EXPECT_EQ(errors.get_number_of_errors(), 3);
}

TEST(options_file_parser_error_handler, starts_without_errors) {
    parse_errors errors;
    options_file_parser_error_handler handler(&errors);
    EXPECT_FALSE(handler.has_errors());
    EXPECT_EQ(handler.get_error_message(), "No errors detected");
}

TEST(dom_node_utilities, null_node_gives_nothing) {
    // Each helper accepts a null node and answers its empty result: no value, a null node, zero,
    // or the empty text from transcode.
    EXPECT_EQ(dom_node_utilities::get_node_name(nullptr), std::nullopt);
    EXPECT_EQ(dom_node_utilities::get_first_child_element(nullptr), nullptr);
    EXPECT_EQ(dom_node_utilities::get_next_sibling_element(nullptr), nullptr);
    EXPECT_EQ(dom_node_utilities::get_first_child_element(nullptr, "x"), nullptr);
    EXPECT_EQ(dom_node_utilities::get_number_of_child_elements(nullptr, "x"), 0);
    EXPECT_EQ(dom_node_utilities::get_attribute_value(nullptr, "x"), std::nullopt);
    EXPECT_EQ(dom_node_utilities::get_node_text(nullptr), std::nullopt);
    EXPECT_EQ(dom_node_utilities::transcode(nullptr), "");
}

TEST(dom_node_utilities, strips_blanks_and_tabs_only) {
    // Only blanks and tabs are stripped, and only at the ends: a text that starts and ends with a
    // line break comes back unchanged, blanks inside included.
    EXPECT_EQ(dom_node_utilities::strip_blanks(" \t YES\t "), "YES");
    EXPECT_EQ(dom_node_utilities::strip_blanks("\n YES \n"), "\n YES \n");
    EXPECT_EQ(dom_node_utilities::strip_blanks("   "), "");
    EXPECT_EQ(dom_node_utilities::strip_blanks("a b"), "a b");
}

// ---------------------------------------------------------------------------------------------------
// Number conversions

TEST(options_file_parser, leading_double_reads_longest_numeric_prefix) {
    struct case_t {
        const char* text;
        std::optional<double> value;
    };
    // The number read is the longest prefix that forms a decimal number after leading white space:
    // "3e" and "2e+x" drop their incomplete exponent, "0x10" stops after the 0, and 1e999, which
    // is out of range, gives no value, as do inf and nan.
    const case_t cases[] = {
        {"12.5 m", 12.5}, {"  -1.5e3", -1500.0}, {"+.5", 0.5},   {"7.", 7.0},      {"3e", 3.0},
        {"2e+x", 2.0},    {"1e-2kg", 0.01},      {"abc", {}},    {"", {}},         {"-", {}},
        {".", {}},        {"e5", {}},            {"1e999", {}},  {"inf", {}},      {"nan", {}},
        {"0x10", 0.0},    {"\t\n42", 42.0},
    };
    for (const case_t& c : cases) EXPECT_EQ(options_file_parser::leading_double(c.text), c.value) << c.text;
}

TEST(options_file_parser, leading_long_reads_digits_after_an_optional_sign) {
    struct case_t {
        const char* text;
        std::optional<long> value;
    };
    // A sign must be followed directly by digits, so "+-1" and "- 1" give nothing; twenty nines do
    // not fit a long and give nothing either.
    const case_t cases[] = {{"3a", 3L},  {" -42", -42L}, {"+7", 7L},   {"x3", {}},
                            {"", {}},    {"+-1", {}},    {"- 1", {}},  {"99999999999999999999", {}}};
    for (const case_t& c : cases) EXPECT_EQ(options_file_parser::leading_long(c.text), c.value) << c.text;
}

// ---------------------------------------------------------------------------------------------------
// Navigation

TEST_F(parsed_walk, path_and_index_select_among_siblings_in_document_order) {
    // Parsing sets is_parsing_done but chooses no label; a walk starts only with
    // set_current_label.
    EXPECT_TRUE(parser.is_parsing_done());
    EXPECT_FALSE(parser.is_current_label_set());

    parser.set_current_label("op_file_pathscore/pathscore_monitor/log", 1);
    EXPECT_EQ(child_text("name"), "first");
    // An absolute path leaves the walk at depth 1, however many names it has.
    EXPECT_EQ(parser.get_depth(), 1);

    // The second log of the first monitor, not the log of the second monitor.
    parser.set_current_label("op_file_pathscore/pathscore_monitor/log", 2);
    EXPECT_EQ(child_text("name"), "second");

    // The index counts only among the children of the first match at each earlier step: the first
    // monitor has two logs, so 3 fails although the file holds three logs in all.
    EXPECT_THROW(parser.set_current_label("op_file_pathscore/pathscore_monitor/log", 3), e_algorithm_object_not_found);
    parser.set_current_label("op_file_pathscore/pathscore_monitor", 2);
    EXPECT_EQ(parser.get_number_of_sublabels("log"), 1);
}

TEST_F(parsed_walk, backslashes_and_doubled_slashes_separate_names) {
    // Backslashes and slashes are interchangeable, runs of them count as one and separators at
    // either end are ignored, so all three paths name the same second log.
    for (const char* path : {"op_file_pathscore\\pathscore_monitor\\log", "op_file_pathscore//pathscore_monitor/log/",
                             "/op_file_pathscore\\/pathscore_monitor//\\log"}) {
        parser.set_current_label(path, 2);
        EXPECT_EQ(child_text("name"), "second") << path;
    }
}

TEST_F(parsed_walk, absolute_path_must_start_at_the_root) {
    parser.set_current_label("op_file_pathscore/values", 1);
    // The first name must be the root element, matched with its case, and the empty path and one
    // made only of separators name nothing.
    for (const char* path : {"pathscore_monitor/log", "", "///", "OP_FILE_PATHSCORE/values", "op_file_pathscore/Values"}) {
        EXPECT_THROW(parser.set_current_label(path, 1), e_algorithm_object_not_found) << path;
        EXPECT_EQ(parser.get_current_label_name(), "values") << "a failed navigation leaves the walk as it was";
    }
    parser.set_current_label("op_file_pathscore", 1);
    EXPECT_EQ(parser.get_current_label_name(), "op_file_pathscore");
    EXPECT_EQ(parser.get_number_of_sublabels("pathscore_monitor"), 2);
}

TEST_F(parsed_walk, relative_navigation_pushes_one_level_per_call) {
    parser.set_current_label("op_file_pathscore/pathscore_monitor", 1);
    // A path of two names still pushes a single stack entry, so one backtrack returns to
    // pathscore_monitor.
    parser.set_current_sublabel("log/name", 1);
    EXPECT_EQ(parser.get_label_value(), "first");
    EXPECT_EQ(parser.get_depth(), 2);
    EXPECT_TRUE(parser.is_backtracking_possible());

    parser.backtrack();
    EXPECT_EQ(parser.get_current_label_name(), "pathscore_monitor");
    EXPECT_EQ(parser.get_depth(), 1);
    // set_current_label restarts the stack at depth 1, where backtracking is not possible and is
    // refused as a precondition.
    EXPECT_EQ(violated_contract<e_bs_precondition_violation>([&] { parser.backtrack(); }),
              "is_backtracking_possible()");

    // Two calls push two entries: the second log of the monitor, then the second name inside it,
    // giving depth 3.
    parser.set_current_sublabel("log", 2);
    parser.set_current_sublabel("name", 2);
    EXPECT_EQ(parser.get_label_value(), "second-b");
    EXPECT_EQ(parser.get_depth(), 3);
    parser.backtrack();
    parser.backtrack();
    EXPECT_EQ(parser.get_current_label_name(), "pathscore_monitor");
}

TEST_F(parsed_walk, failed_sublabel_leaves_label_and_depth) {
    parser.set_current_label("op_file_pathscore/pathscore_monitor", 1);
    parser.set_current_sublabel("log", 2);
    // "name/name" fails at its second step because name has no name child; none of the failures
    // changes the label or the depth.
    for (const char* path : {"missing", "name/missing", "", "//", "name/name"}) {
        EXPECT_THROW(parser.set_current_sublabel(path, 1), e_algorithm_object_not_found) << path;
        EXPECT_EQ(parser.get_current_label_name(), "log");
        EXPECT_EQ(parser.get_depth(), 2);
    }
    // An index past the last matching child fails the same way.
    EXPECT_THROW(parser.set_current_sublabel("name", 3), e_algorithm_object_not_found);
    EXPECT_EQ(parser.get_depth(), 2);
    parser.backtrack();
    EXPECT_EQ(parser.get_current_label_name(), "pathscore_monitor");
}

TEST(options_file_parser, label_stack_grows_past_its_first_capacity) {
    // 150 nested levels: more than the stack's first room for 100 labels.
    const test_support::temp_dir dir;
    std::string xml = "<op_file_pathscore>";
    for (int i = 0; i < 150; ++i) xml += "<n>" + std::to_string(i);
    for (int i = 0; i < 150; ++i) xml += "</n>";
    xml += "</op_file_pathscore>";
    test_support::write_text(dir.file("deep.xml"), xml);

    options_file_parser parser(dir.file("deep.xml"));
    parser.parse();
    parser.set_current_label("op_file_pathscore", 1);
    // The root is depth 1 and each of the 150 calls adds one, 151 in all.
    for (int i = 0; i < 150; ++i) parser.set_current_sublabel("n", 1);
    EXPECT_EQ(parser.get_depth(), 151);
    EXPECT_EQ(parser.get_label_value(), "149");
    for (int i = 0; i < 100; ++i) parser.backtrack();
    // After 100 pops the depth is 51; the n at depth k holds the number k - 2, so its text is 49.
    EXPECT_EQ(parser.get_label_value(), "49");
    for (int i = 0; i < 50; ++i) parser.backtrack();
    EXPECT_EQ(parser.get_current_label_name(), "op_file_pathscore");
    // 50 more pops reach the root, from which the walk cannot go back.
    EXPECT_FALSE(parser.is_backtracking_possible());
}

// ---------------------------------------------------------------------------------------------------
// Values and attributes

TEST_F(parsed_walk, values_lose_blanks_and_tabs_but_keep_line_breaks) {
    parser.set_current_label("op_file_pathscore/values", 1);
    // Blanks and tabs around a value are dropped, and an element holding only blanks, nothing at
    // all, or written self-closed gives the empty text.
    EXPECT_EQ(child_text("padded"), "YES");
    EXPECT_EQ(child_text("empty"), "");
    EXPECT_EQ(child_text("blanks"), "");
    EXPECT_EQ(child_text("self_closed"), "");
    EXPECT_EQ(child_text("nested"), "") << "a first child that is an element carries no value";
    // A value with line breaks keeps its whole text, since only blanks and tabs are stripped and
    // this text starts and ends with a line break.
    EXPECT_EQ(child_text("own_line"), "\n      YES\n");
    EXPECT_EQ(parser.get_number_of_sublabels("padded"), 1);
    parser.set_current_sublabel("padded", 1);
    // padded has no children, so any name counts 0.
    EXPECT_EQ(parser.get_number_of_sublabels("anything"), 0);
}

TEST_F(parsed_walk, values_as_numbers) {
    parser.set_current_label("op_file_pathscore/values/number", 1);
    EXPECT_DOUBLE_EQ(parser.get_label_value_as_double(), 12.5);
    parser.set_current_label("op_file_pathscore/values/exponent", 1);
    EXPECT_DOUBLE_EQ(parser.get_label_value_as_double(), -1500.0);
    // Each of these labels holds text that does not read as a number, and each throws
    // e_I_parse_error instead of giving a value.
    for (const char* label : {"word", "empty", "blanks", "huge", "own_line", "nested"}) {
        parser.set_current_label(std::string("op_file_pathscore/values/") + label, 1);
        EXPECT_THROW(parser.get_label_value_as_double(), e_I_parse_error) << label;
    }
}

TEST_F(parsed_walk, attributes_as_text_and_whole_numbers) {
    parser.set_current_label("op_file_pathscore/attributes", 1);
    // Attributes come back exactly as written, blanks included, unlike label values.
    EXPECT_EQ(parser.get_attribute("plain"), "  kept as is ");
    EXPECT_EQ(parser.get_attribute_as_int("dim"), 3);
    EXPECT_EQ(parser.get_attribute_as_long("negative"), -42);
    EXPECT_EQ(parser.get_attribute_as_long("large"), 99999999999L);
    // 99999999999 reads as a long but is too large for an int, so the int reading throws.
    EXPECT_THROW(parser.get_attribute_as_int("large"), e_I_parse_error) << "does not fit an int";
    EXPECT_THROW(parser.get_attribute_as_int("bad"), e_I_parse_error);
    // A missing attribute is a lookup failure, not a parse error, for the text and the number
    // readers alike.
    EXPECT_THROW(parser.get_attribute("missing"), e_algorithm_object_not_found);
    EXPECT_THROW(parser.get_attribute_as_int("missing"), e_algorithm_object_not_found);

    parser.set_current_label("op_file_pathscore/values", 1);
    EXPECT_THROW(parser.get_attribute("dim"), e_algorithm_object_not_found) << "a label with no attributes at all";
}

TEST_F(parsed_walk, not_found_names_the_label) {
    parser.set_current_label("op_file_pathscore/values", 1);
    try {
        parser.set_current_sublabel("missing", 1);
        FAIL();
    } catch (const e_algorithm_object_not_found& e) {
        // The description names the missing path, its index and the current label it was looked
        // for under.
        EXPECT_EQ(e._description(), "Label not found: missing (index 1) under values");
        EXPECT_EQ(e._class_in(), "options_file_parser");
    }
}

// ---------------------------------------------------------------------------------------------------
// Contracts and calling order

TEST(options_file_parser, reads_need_a_parsed_file_and_a_current_label) {
    options_file_parser parser(fixture("parser_walk.xml"));
    // A newly built parser is valid before parse, but navigation needs is_parsing_done first.
    EXPECT_TRUE(parser.is_parser_valid());
    EXPECT_EQ(violated_contract<e_bs_precondition_violation>([&] { parser.set_current_label("op_file_pathscore", 1); }),
              "is_parsing_done()");
    EXPECT_EQ(violated_contract<e_bs_precondition_violation>([&] { parser.backtrack(); }), "is_parsing_done()");

    parser.parse();
    EXPECT_EQ(violated_contract<e_bs_precondition_violation>([&] { parser.get_label_value(); }),
              "is_current_label_set()");
    EXPECT_EQ(violated_contract<e_bs_precondition_violation>([&] { parser.set_current_sublabel("values", 1); }),
              "is_current_label_set()");
    // Label indices start at 1, so 0 breaks the precondition.
    EXPECT_EQ(violated_contract<e_bs_precondition_violation>([&] { parser.set_current_label("op_file_pathscore", 0); }),
              "label_index > 0");
    // A parser parses its file only once.
    EXPECT_EQ(violated_contract<e_bs_precondition_violation>([&] { parser.parse(); }), "!is_parsing_done()");

    const auto violation =
        test_support::violation_of<e_bs_precondition_violation>([&] { parser.get_number_of_sublabels("x"); });
    ASSERT_TRUE(violation);
    EXPECT_EQ(violation->_file(), "..\\..\\src\\options_file_parser");
}

TEST(options_file_parser, several_parsers_share_the_xml_platform) {
    {
        options_file_parser first(fixture("parser_walk.xml"));
        {
            options_file_parser second(fixture("parser_walk.xml"));
            second.parse();
            second.set_current_label("op_file_pathscore/values/padded", 1);
            EXPECT_EQ(second.get_label_value(), "YES");
        }
        // The second parser's end must not take the platform from the first.
        first.parse();
        first.set_current_label("op_file_pathscore/values/number", 1);
        EXPECT_DOUBLE_EQ(first.get_label_value_as_double(), 12.5);
    }
    options_file_parser third(fixture("parser_walk.xml"));
    third.parse();
    third.set_current_label("op_file_pathscore/attributes", 1);
    EXPECT_EQ(third.get_attribute_as_int("dim"), 3);
}

// ---------------------------------------------------------------------------------------------------
// Files that cannot be parsed

TEST(options_file_parser, not_well_formed_file_collects_handler_and_file_messages) {
    const std::string file = fixture("parser_not_well_formed.xml");
    options_file_parser parser(file);
    EXPECT_THROW(parser.parse(), e_algorithm_error_detected);
    EXPECT_FALSE(parser.is_parser_valid());
    EXPECT_FALSE(parser.is_parsing_done());

    // The messages run from the handler's first, which gives file, line and character, to a last
    // one that quotes the message before it behind the file name.
    const std::vector<std::string> texts = messages(*parser.get_parse_errors());
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts.front().rfind("Fatal error at file ", 0), 0u) << texts.front();
    EXPECT_NE(texts.front().find("parser_not_well_formed.xml line 6 char "), std::string::npos) << texts.front();
    // The last message repeats the handler's last one behind the file name.
    EXPECT_EQ(texts.back(), "*** File " + file + ": " + texts[texts.size() - 2]);

    // Parsing was never done, so a second parse breaks is_parser_valid rather than
    // !is_parsing_done.
    EXPECT_EQ(violated_contract<e_bs_precondition_violation>([&] { parser.parse(); }), "is_parser_valid()");
}

TEST(options_file_parser, unusable_files_fail_with_messages) {
    // An empty file, a binary file and a missing one all fail alike, each ending with a message
    // that names the file.
    for (const char* name : {"parser_empty.xml", "parser_binary.xml", "does_not_exist.xml"}) {
        const std::string file = fixture(name);
        options_file_parser parser(file);
        EXPECT_THROW(parser.parse(), e_algorithm_error_detected) << name;
        const std::vector<std::string> texts = messages(*parser.get_parse_errors());
        ASSERT_FALSE(texts.empty()) << name;
        EXPECT_EQ(texts.back().rfind("*** File " + file + ": ", 0), 0u) << texts.back();
        // Offending bytes quoted by the XML library must not reach the XML error file as they are.
        for (const std::string& text : texts)
            for (char c : text) EXPECT_TRUE(c != '\xff' && c != '\x01') << name;
    }
}

TEST(options_file_parser, wrong_root_parses_but_absolute_paths_fail) {
    options_file_parser parser(fixture("parser_wrong_root.xml"));
    parser.parse();
    // A well-formed file with another root parses with no errors; the root name is checked when an
    // absolute path is walked.
    EXPECT_EQ(parser.get_root_label_name(), "op_file_other");
    EXPECT_THROW(parser.set_current_label("op_file_pathscore/lineage", 1), e_algorithm_object_not_found);
    EXPECT_EQ(parser.get_parse_errors()->get_number_of_errors(), 0);
}

// ---------------------------------------------------------------------------------------------------
// Reproducers found while hardening the parser (tests/data/fuzz_regressions)

TEST(options_file_parser, document_type_declarations_are_refused_at_their_line) {
    // Regression: nested internal entities kept the parser expanding for ever, and an external DTD or entity
    // (here /dev/stdin) was read from outside the file, which could block the run.
    for (const char* name : {"options_nested_entities.xml", "options_external_entity.xml"}) {
        const std::string file = std::string(PATHSCORE_TEST_DATA) + "/fuzz_regressions/" + name;
        options_file_parser parser(file);
        EXPECT_THROW(parser.parse(), e_algorithm_error_detected) << name;
        const std::vector<std::string> texts = messages(*parser.get_parse_errors());
        ASSERT_GE(texts.size(), 2u) << name;
        EXPECT_EQ(texts.front().rfind("Fatal error at file ", 0), 0u) << texts.front();
        EXPECT_NE(texts.front().find(std::string(name) + " line 2 char "), std::string::npos) << texts.front();
    }
}

TEST(options_file_parser, changed_values_and_attributes_are_written_and_read_back) {
    test_support::temp_dir dir;
    test_support::write_text(dir.file("in.xml"),
                             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root><!-- kept -->\n"
                             "  <out><device type=\"console\">old<b>x</b></device></out>\n  <other>é</other>\n</root>\n");
    options_file_parser parser(dir.file("in.xml"));
    parser.parse();
    parser.set_current_label("root/out/device");
    const std::string path = "/tmp/a&b <c> \"d\"/é";
    // The new value holds each character XML must escape and a non-ASCII letter, so writing and
    // reading back must carry them through unchanged.
    parser.set_label_value(path);
    parser.set_attribute("type", "text_file");
    parser.set_attribute("added", "1");
    parser.write_file(dir.file("out.xml"));

    options_file_parser again(dir.file("out.xml"));
    again.parse();
    again.set_current_label("root/out/device");
    EXPECT_EQ(again.get_label_value(), path);  // one text node: the old child element is gone
    EXPECT_EQ(again.get_attribute("type"), "text_file");
    EXPECT_EQ(again.get_attribute("added"), "1");
    again.set_current_label("root/other");
    EXPECT_EQ(again.get_label_value(), "é");
    // Content the test never touched, the other element's letter and the comment, survives the
    // write.
    EXPECT_NE(test_support::read_text(dir.file("out.xml")).find("<!-- kept -->"), std::string::npos);

    // A folder that does not exist makes write_file throw e_IO.
    EXPECT_THROW(parser.write_file(dir.file("no/such/folder/out.xml")), e_IO);
}

// ---------------------------------------------------------------------------------------------------
// One read of the file, bounded, validated by the schema in the same parse

namespace {

const std::string schema = std::string(PATHSCORE_SOURCE_DIR) + "/schema/pathscore_options.xsd";

/// Parses text (written to a scratch file in dir) with the shipped schema; gives the parse's messages when
/// it fails. out points at the parser until the next call.
std::vector<std::string> parse_with_schema(const std::string& text, options_file_parser*& out,
                                           test_support::temp_dir& dir) {
    test_support::write_text(dir.file("options.xml"), text);
    // The static holder is what keeps the parser alive after return; the next call's assignment
    // destroys the one before.
    static std::unique_ptr<options_file_parser> kept;
    kept = std::make_unique<options_file_parser>(dir.file("options.xml"));
    out = kept.get();
    kept->set_schema(schema);
    try {
        kept->parse();
    } catch (const e_algorithm_error_detected&) {
        // Only e_algorithm_error_detected is turned into messages; a successful parse answers
        // none, and any other exception reaches the test.
        return messages(*kept->get_parse_errors());
    }
    return {};
}

}  // namespace

TEST(options_file_parser, the_schema_finds_values_in_the_same_parse_and_names_their_element_and_line) {
    test_support::temp_dir dir;
    options_file_parser* parser = nullptr;
    const std::string text =
        "<op_file_pathscore>\n"
        "  <pathscore_control>\n"
        "    <tPVA_analysis_control><position>\n"
        "      <stat_ON>maybe</stat_ON>\n"                                   // line 4: not YES or NO
        "      <plotting_ON> yes\t</plotting_ON>\n"                          // blanks and tabs around it: fine
        "    </position></tPVA_analysis_control>\n"
        "    <type_I_error_probability>1.5</type_I_error_probability>\n"    // line 7: out of its range
        "    <Alarm_Limit_Matrix>2 2 -2 2 3 3</Alarm_Limit_Matrix>\n"       // line 8: a negative limit
        "  </pathscore_control>\n"
        "  <pathscore_IO><output><device type=\"PS_text_file\" CS=\"ENU_ENU_HPR\">out</device></output></pathscore_IO>\n"
        "</op_file_pathscore>\n";
    // Values the schema rejects do not fail the parse: it answers no messages, and each rejected
    // element is recorded as a finding with its path and line, in document order.
    EXPECT_TRUE(parse_with_schema(text, parser, dir).empty());
    ASSERT_TRUE(parser->is_parsing_done());
    std::vector<std::pair<std::string, long>> found;
    for (const options_file_parser::schema_finding& f : parser->get_schema_findings())
        found.emplace_back(options_file_parser::path_of(f.element), f.line);
    EXPECT_EQ(found, (std::vector<std::pair<std::string, long>>{
                         {"op_file_pathscore/pathscore_control/tPVA_analysis_control/position/stat_ON", 4},
                         {"op_file_pathscore/pathscore_control/type_I_error_probability", 7},
                         {"op_file_pathscore/pathscore_control/Alarm_Limit_Matrix", 8},
                         {"op_file_pathscore/pathscore_IO/output/device", 10}}));
    EXPECT_EQ(parser->get_file_reads(), 1) << "the schema works on the parse, not on a second read";
    parser->set_current_label("op_file_pathscore/pathscore_control/type_I_error_probability");
    // get_current_line gives the line where the current label stands in the file, 7 here.
    EXPECT_EQ(parser->get_current_line(), 7);
}

TEST(options_file_parser, document_types_entities_and_oversized_or_overdeep_files_are_refused_after_one_read) {
    // Regression: a second, unhardened read expanded entities, and 100 000 nested elements took 38 s.
    const std::string deep = [] {
        std::string text = "<op_file_pathscore>";
        for (int i = 0; i < 100000; ++i) text += "<a>";
        for (int i = 0; i < 100000; ++i) text += "</a>";
        return text + "</op_file_pathscore>";
    }();
    const std::string wide = [] {
        std::string text = "<op_file_pathscore>";
        // The loop runs max_elements + 1 times, so with the root the file holds max_elements + 2
        // elements, just past the bound.
        for (long i = 0; i <= options_file_parser::max_elements; ++i) text += "<x/>";
        return text + "</op_file_pathscore>";
    }();
    const struct {
        const char* name;
        std::string text;
        const char* why;  // part of the last message
    } cases[] = {
        {"billion laughs",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE op_file_pathscore [\n<!ENTITY a \"aaaaaaaaaa\">\n"
         "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n]>\n"
         "<op_file_pathscore><lineage><id>&c;</id></lineage></op_file_pathscore>\n",
         "document type declarations"},
        {"external entity",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE op_file_pathscore [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n"
         "<op_file_pathscore><lineage><id>&x;</id></lineage></op_file_pathscore>\n",
         "document type declarations"},
        {"100 000 nested elements", deep, "nested more than"},
        {"too many elements", wide, "more than"},
        {"larger than the bound", "<op_file_pathscore>" + std::string(options_file_parser::max_file_bytes, ' ') +
                                      "</op_file_pathscore>",
         "larger than"},
    };
    // Each case fails during its single read with a message giving its reason, and the parse is
    // never marked done.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::temp_dir dir;
        options_file_parser* parser = nullptr;
        const std::vector<std::string> texts = parse_with_schema(c.text, parser, dir);
        ASSERT_FALSE(texts.empty());
        EXPECT_NE(texts.back().find(c.why), std::string::npos) << texts.back();
        EXPECT_EQ(parser->get_file_reads(), 1);
        EXPECT_FALSE(parser->is_parsing_done());
    }
}

// The schema was loaded by its path with the library's defaults: a schema with a document type declaration
// had its entities expanded (nested ones took 10.7 s and 1.19 GB), and a FIFO held the parse for ever.
TEST(options_file_parser, a_schema_with_a_document_type_or_that_is_no_regular_file_is_refused) {
    const std::string shipped = test_support::read_text(schema);
    const std::size_t start = shipped.find("<xs:schema");
    ASSERT_NE(start, std::string::npos);
    // One past the '>' that closes the opening xs:schema tag, so the annotation goes in as the
    // schema's first child.
    const std::size_t start_end = shipped.find('>', start) + 1;
    // The declaration goes before the schema element, and &b; expands to 100 characters, 10 times
    // the 10 of &a;, if the entities are honoured.
    const std::string with_entities =
        shipped.substr(0, start) +
        "<!DOCTYPE xs:schema [\n<!ENTITY a \"aaaaaaaaaa\">\n<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n]>\n" +
        shipped.substr(start, start_end - start) + "<xs:annotation><xs:documentation>&b;</xs:documentation></xs:annotation>" +
        shipped.substr(start_end);
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* why;  // part of the last message
    } cases[] = {
        {"document type with entities", [&](const std::string& path) { test_support::write_text(path, with_entities); },
         "document type declarations"},
        {"FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
         "is not a regular file (a FIFO)"},
        {"link to /dev/zero", [](const std::string& path) { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); },
         "is not a regular file (a character device)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::temp_dir dir;
        c.make(dir.file("schema.xsd"));
        test_support::write_text(dir.file("options.xml"), "<op_file_pathscore/>\n");
        options_file_parser parser(dir.file("options.xml"));
        parser.set_schema(dir.file("schema.xsd"));
        EXPECT_THROW(parser.parse(), e_algorithm_error_detected);
        const std::vector<std::string> texts = messages(*parser.get_parse_errors());
        ASSERT_FALSE(texts.empty());
        // The last message names the schema path and then the reason it was refused.
        EXPECT_NE(texts.back().find("the schema " + dir.file("schema.xsd") + " could not be loaded: "), std::string::npos)
            << texts.back();
        EXPECT_NE(texts.back().find(c.why), std::string::npos) << texts.back();
    }
    // The shipped schema itself is read and loaded as before.
    test_support::temp_dir dir;
    test_support::write_text(dir.file("options.xml"), "<op_file_pathscore/>\n");
    options_file_parser parser(dir.file("options.xml"));
    parser.set_schema(schema);
    // With the shipped schema a minimal document parses without throwing.
    EXPECT_NO_THROW(parser.parse());
}

TEST(options_file_parser, a_device_that_never_ends_is_read_only_up_to_the_bound) {
    // /dev/zero as the options file never reaches an end, so the read must stop at the size bound
    // and report the file as larger than it.
    options_file_parser parser("/dev/zero");
    EXPECT_THROW(parser.parse(), e_algorithm_error_detected);
    const std::vector<std::string> texts = messages(*parser.get_parse_errors());
    ASSERT_FALSE(texts.empty());
    EXPECT_NE(texts.back().find("larger than"), std::string::npos) << texts.back();
}
