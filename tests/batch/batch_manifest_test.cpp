/*
 * Tests how a CSV batch manifest becomes run specs, and how run values are filled into option
 * templates. Constructing a `batch_manifest` from a file reads and checks the whole manifest. It
 * either yields `runs()` with paths resolved against `folder()`, or throws one error whose
 * description names every faulty row. The static `fill_template` then replaces `${column}`
 * placeholders with a run's values, escaping them so the XML parser reads them back exactly.
 */
#include "batch/batch_manifest.h"

#include <string>

#include <gtest/gtest.h>

#include "e_any.h"
#include "options/options_file_parser.h"
#include "temp_dir.h"

using test_support::temp_dir;
using test_support::write_text;

namespace {

// The fault text of a manifest, or "" when it is accepted.
std::string faults_of(const std::string& csv) {
    temp_dir dir;
    write_text(dir.file("manifest.csv"), csv);
    // Checking happens in the constructor, which throws instead of returning a status, so the
    // object is discarded and only the exception text matters.
    try {
        batch_manifest manifest(dir.file("manifest.csv"));
    } catch (const e_any& e) {
        return e._description();
    }
    return "";
}

}  // namespace

TEST(batch_manifest, reads_options_and_template_rows_with_paths_from_the_manifest_folder) {
    temp_dir dir;
    write_text(dir.file("manifest.csv"),
               "name,options,template,input,note\n"
               "plain,runs/a.xml,,,\n"
               "\"filled\",,/abs/t.xml,\"data/x, y.txt\",\"said \"\"hi\"\"\"\n"
               "short,,t.xml\n");
    // Relative options and template paths are joined to the manifest's folder, while absolute ones
    // are kept as written.
    const batch_manifest manifest(dir.file("manifest.csv"));
    ASSERT_EQ(manifest.runs().size(), 3u);
    EXPECT_EQ(manifest.folder(), dir.path().string());
    const batch_run_spec& plain = manifest.runs()[0];
    EXPECT_EQ(plain.options_file, dir.file("runs/a.xml"));
    EXPECT_EQ(plain.template_file, "");
    // The header counts as row 1, so the first run is row 2.
    EXPECT_EQ(plain.row, 2);
    const batch_run_spec& filled = manifest.runs()[1];
    EXPECT_EQ(filled.template_file, "/abs/t.xml");
    EXPECT_EQ(filled.values.at("input"), "data/x, y.txt");
    EXPECT_EQ(filled.values.at("note"), "said \"hi\"");
    // Fields missing at the end of a row are empty values.
    EXPECT_EQ(manifest.runs()[2].values.at("input"), "");
    // The short row has three fields for five columns and is still accepted, whereas the case with
    // too many fields is refused.
    EXPECT_EQ(manifest.runs()[2].template_file, dir.file("t.xml"));
}

TEST(batch_manifest, refuses_faulty_manifests_naming_row_and_reason) {
    const struct {
        const char* csv;
        const char* fault;
    } cases[] = {
        {"", "no header row"},
        {"name,options\n", "no run follows the header"},
        {"run,options\na,b.xml\n", "no column \"name\""},
        {"name,input\na,b\n", "neither an \"options\" nor a \"template\" column"},
        {"name,options,options\na,b,c\n", "column \"options\" appears twice"},
        {"name,options,in put\na,b,c\n", "column 3 is named \"in put\""},
        {"name,options\na,b.xml\na,c.xml\n", "row 3: the name \"a\" is given twice"},
        {"name,options\n../up,b.xml\n", "row 2: the name \"../up\" is not"},
        {"name,options\n.hidden,b.xml\n", "the name \".hidden\""},
        {"name,options\n,b.xml\n", "the name \"\""},
        {"name,options,template\na,b.xml,t.xml\n", "exactly one of options and template"},
        {"name,options,template\na,,\n", "exactly one of options and template"},
        {"name,options\na,b.xml,extra\n", "row 2: 3 fields for 2 columns"},
        // Values are outside input: a control character anywhere is refused, quoted line ends included.
        {"name,template,input\na,t.xml,\"two\nlines\"\n", "column \"input\" holds a control character"},
        {"name,template,input\na,t.xml,x\ty\n", "column \"input\" holds a control character"},
        {"name,template,input\na,t.xml,\x1b[2Jx\n", "column \"input\" holds a control character"},
        {"name,options\n\"a,b.xml\n", "is not valid CSV"},
    };
    // Each expected fault is matched as a substring, so a message may carry more text, such as the
    // row prefix, around it.
    for (const auto& c : cases) {
        const std::string faults = faults_of(c.csv);
        EXPECT_NE(faults.find(c.fault), std::string::npos) << "manifest:\n" << c.csv << "\nfaults: " << faults;
    }
    // Every fault is reported at once, not only the first.
    const std::string two = faults_of("name,options\n/x,a.xml\ny,\n");
    EXPECT_NE(two.find("row 2"), std::string::npos) << two;
    EXPECT_NE(two.find("row 3"), std::string::npos) << two;
}

TEST(batch_manifest, template_values_reach_the_options_unchanged_through_xml) {
    batch_run_spec run;
    run.name = "r1";
    run.values = {{"input", "a&b <c> \"d\" 'e'.txt"}, {"frame", "LPH_ENU_HPR"}};
    const std::string text =
        "<?xml version=\"1.0\"?><op_file_pathscore><lineage><id>${name}</id></lineage>"
        "<in CS=\"${frame}\" note='${input}'>${input}</in></op_file_pathscore>";
    // The third argument is the template's file name, which is only used in error messages.
    const std::string filled = batch_manifest::fill_template(text, run, "t.xml");

    // Read back by the XML parser, the values are exactly what the manifest held.
    temp_dir dir;
    write_text(dir.file("o.xml"), filled);
    options_file_parser parser(dir.file("o.xml"));
    parser.parse();
    // The current label selects the element that `get_label_value` and `get_attribute` then read.
    parser.set_current_label("op_file_pathscore/in");
    EXPECT_EQ(parser.get_label_value(), run.values["input"]);
    // The value sits inside a single-quoted attribute, so `'` must be escaped there as well as
    // `&`, `<`, `>` and `"`.
    EXPECT_EQ(parser.get_attribute("note"), run.values["input"]);
    EXPECT_EQ(parser.get_attribute("CS"), "LPH_ENU_HPR");
    parser.set_current_label("op_file_pathscore/lineage/id");
    EXPECT_EQ(parser.get_label_value(), "r1");

    // A value cannot open an element of its own.
    run.values["input"] = "</in><injected/><in>";
    // Each `<` becomes `&lt;` and each `>` becomes `&gt;`, so the injected tags stay text inside
    // the element.
    EXPECT_EQ(batch_manifest::fill_template("${input}", run, "t.xml"), "&lt;/in&gt;&lt;injected/&gt;&lt;in&gt;");
}

TEST(batch_manifest, template_placeholders_must_name_columns) {
    batch_run_spec run;
    run.name = "r1";
    run.values = {{"input", "x"}};
    // Only the braced form is a placeholder: `$input` and a lone trailing `$` pass through
    // unchanged.
    EXPECT_EQ(batch_manifest::fill_template("$input ${input}$", run, "t.xml"), "$input x$");
    // An unknown column, an unclosed brace and an empty name each throw `e_I_parse_error`. The
    // check at 124 requires that its description names the template file.
    for (const char* text : {"${output}", "${input", "${}"}) {
        try {
            batch_manifest::fill_template(text, run, "t.xml");
            ADD_FAILURE() << text << " was accepted";
        } catch (const e_I_parse_error& e) {
            EXPECT_NE(e._description().find("t.xml"), std::string::npos) << e._description();
        }
    }
}
