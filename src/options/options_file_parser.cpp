/*
 * Reads one options file into memory, parses it with a load-save DOM parser subclass, and then
 * walks and edits the resulting tree by label paths. The nested tracking_parser writes into the
 * owner's findings_ and lines_ while the scan runs. It records each element's line, enforces the
 * size bounds by throwing out of the scan, and ties each schema finding to the element it
 * concerns. The constructor acquires the shared XML platform and wires up the parser and error
 * handler, and parse() may run only once. set_current_label must precede sublabel steps, reads and
 * writes, and backtrack pops the label stack that those steps push.
 */
#include "options/options_file_parser.h"

#include <fmt/format.h>

#include <cctype>
#include <charconv>
#include <climits>
#include <cstring>
#include <fstream>
#include <system_error>
#include <xercesc/dom/DOMConfiguration.hpp>
#include <xercesc/dom/DOMException.hpp>
#include <xercesc/dom/DOMImplementation.hpp>
#include <xercesc/dom/DOMImplementationLS.hpp>
#include <xercesc/dom/DOMImplementationRegistry.hpp>
#include <xercesc/dom/DOMLSOutput.hpp>
#include <xercesc/dom/DOMLSSerializer.hpp>
#include <xercesc/dom/DOMText.hpp>
#include <xercesc/framework/LocalFileFormatTarget.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/Wrapper4InputSource.hpp>
#include <xercesc/internal/XMLScanner.hpp>
#include <xercesc/parsers/DOMLSParserImpl.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/validators/common/Grammar.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "contract.h"
#include "e_any.h"
#include "options/options_schema_checker.h"
#include "options/string_tokenizer.h"

using xercesc::DOMElement;

namespace {

// Passed as the class label to every exception this file builds.
constexpr const char* class_name = "options_file_parser";

// The label stack starts with room for 100 labels (entry 0 unused) and grows in steps of 10.
constexpr std::size_t label_stack_capacity = 101;
// Example: at depth 101 the stack needs 102 entries; with 101 present, push_label adds
// (102-101+9)/10 = 1 step, giving 111 entries.
constexpr std::size_t label_stack_growth = 10;

// The whole process shares one XML platform; it is initialised by the first parser and terminated by
// the last. The system is single-threaded, so a plain counter is enough.
int xml_platform_references = 0;

// Builds the exception with this class's name and the calling method's name. [[noreturn]] lets
// callers fall through to their success path after the check.
[[noreturn]] void throw_not_found(const std::string& method, const std::string& what) {
    e_algorithm_object_not_found e(what, class_name, method);
    throw e;
}

// Same shape as throw_not_found, for text that does not read as a number.
[[noreturn]] void throw_not_a_number(const std::string& method, const std::string& what) {
    e_I_parse_error e(what, class_name, method);
    throw e;
}

/// Thrown from inside the XML library's scan when the document goes beyond the parser's bounds; it ends
/// the parse at once.
struct bound_exceeded {
    // Carried out of the library's scan to the catch in parse(), which prefixes it with
    // "refused:".
    std::string message;
};

// Returns the index of the first non-space character at or after pos, or text.size(). The cast to
// unsigned char keeps bytes above 127 valid input for isspace.
std::size_t skip_space(std::string_view text, std::size_t pos) {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    return pos;
}

// Returns the index just past the run of decimal digits starting at pos; equals pos when there is
// none.
std::size_t skip_digits(std::string_view text, std::size_t pos) {
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) ++pos;
    return pos;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// The DOM parser that knows where each element stands

/// The library's load-save parser, which also notes the line of each element, keeps the nesting and the
/// element count within the parser's bounds, and hands each finding of the schema to the element it
/// concerns: findings reported before an element's start (its attributes, an undeclared name) belong to
/// that element, findings reported before an end (its content) to the element that ends.
class options_file_parser::tracking_parser : public xercesc::DOMLSParserImpl {
public:
    // Both references point into the owning options_file_parser, which reads them after the parse:
    // findings_ through get_schema_findings, lines_ through get_line.
    tracking_parser(std::vector<schema_finding>& findings, std::unordered_map<const DOMElement*, long>& lines)
        : findings_(findings), lines_(lines) {}

    /// A finding of the schema, met at line; it waits for the next start or end of an element.
    void note_finding(long line, std::string message) { pending_.push_back({std::move(message), line, nullptr}); }

    /// Findings met after the last element (none in a well-formed document).
    void flush_findings() { attach_pending(nullptr); }

    // Counts and checks the element before the library builds it, so an oversized document stops
    // before its excess nodes exist. A throw here unwinds through the library's parse into
    // parse()'s catch of bound_exceeded.
    void startElement(const xercesc::XMLElementDecl& declaration, const unsigned int uri_id,
                      const XMLCh* const prefix, const xercesc::RefVectorOf<xercesc::XMLAttr>& attributes,
                      const XMLSize_t attribute_count, const bool is_empty, const bool is_root) override {
        const xercesc::Locator* where = getScanner()->getLocator();
        const long line = where != nullptr ? static_cast<long>(where->getLineNumber()) : 0;
        // Example: with max_elements 20000, the 20001st start tag throws. The count covers the
        // whole document, not one level.
        if (++elements_ > max_elements)
            throw bound_exceeded{fmt::format("more than {} elements (at line {}): no options file holds so many",
                                             max_elements, line)};
        // The depth is raised before the check, so the element that would stand at level max_depth
        // + 1 is refused.
        if (++depth_ > max_depth)
            throw bound_exceeded{fmt::format("elements nested more than {} deep (at line {}): no options file "
                                             "nests so deep",
                                             max_depth, line)};
        // The base call builds the DOM node; only after it can started_element find the element to
        // attach the line and findings to.
        DOMLSParserImpl::startElement(declaration, uri_id, prefix, attributes, attribute_count, is_empty, is_root);
        DOMElement* element = started_element(is_empty);
        if (element != nullptr) lines_[element] = line;
        // Findings pending now were reported during this start tag (its attributes or an
        // undeclared name), so they go to this element.
        attach_pending(element);
        // An empty element is closed here: its depth is taken back at once and it is not pushed on
        // open_, so each pop in endElement matches a non-empty start.
        if (is_empty) {
            --depth_;
        } else {
            open_.push_back(element);
        }
    }

    // Findings pending at an end were reported for the content of the element that ends, which is
    // the top of open_.
    void endElement(const xercesc::XMLElementDecl& declaration, const unsigned int uri_id, const bool is_root,
                    const XMLCh* const prefix) override {
        // With nothing open, the findings are kept with a null element rather than dropped.
        const DOMElement* element = nullptr;
        if (!open_.empty()) {
            element = open_.back();
            open_.pop_back();
        }
        attach_pending(element);
        --depth_;
        // The base call runs last, after the ending element has been taken from open_ and given
        // its findings.
        DOMLSParserImpl::endElement(declaration, uri_id, is_root, prefix);
    }

private:
    /// The element the library has just built: the current node, or for an empty element the last child
    /// of the current node.
    DOMElement* started_element(bool is_empty) {
        // For a non-empty element the freshly built element is the current node. For an empty one
        // the current node stays the parent and the new element is its last child.
        xercesc::DOMNode* node = getCurrentNode();
        if (is_empty && node != nullptr && node->getLastChild() != nullptr &&
            node->getLastChild()->getNodeType() == xercesc::DOMNode::ELEMENT_NODE)
            node = node->getLastChild();
        // Returns null when the node found is not an element, so no line is recorded and pending
        // findings get a null element.
        if (node == nullptr || node->getNodeType() != xercesc::DOMNode::ELEMENT_NODE) return nullptr;
        return static_cast<DOMElement*>(node);
    }

    // Moves every waiting finding into findings_ with the given element, in order met, then
    // empties the queue.
    void attach_pending(const DOMElement* element) {
        for (schema_finding& finding : pending_) {
            finding.element = element;
            findings_.push_back(std::move(finding));
        }
        pending_.clear();
    }

    std::vector<schema_finding>& findings_;
    std::unordered_map<const DOMElement*, long>& lines_;
    // Findings reported since the last element start or end, not yet tied to an element.
    std::vector<schema_finding> pending_;
    // Elements started and not yet ended, innermost last; empty elements never enter it.
    std::vector<DOMElement*> open_;
    // Counts every start this parser has seen; nothing resets it.
    long elements_ = 0;
    int depth_ = 0;
};

// ---------------------------------------------------------------------------------------------------
// XML platform reference

options_file_parser::xml_platform_reference::~xml_platform_reference() {
    // Only a reference that acquire() actually took gives one back; the last one released
    // terminates the platform.
    if (!held_) return;
    held_ = false;
    if (--xml_platform_references == 0) xercesc::XMLPlatformUtils::Terminate();
}

std::optional<std::string> options_file_parser::xml_platform_reference::acquire() {
    // A second acquire on the same reference changes nothing and reports success.
    if (held_) return std::nullopt;
    if (xml_platform_references == 0) {
        try {
            xercesc::XMLPlatformUtils::Initialize();
        } catch (const xercesc::XMLException& e) {
            // On failure the count is not raised and held_ stays false, so the destructor will not
            // terminate a platform that never started.
            return dom_node_utilities::transcode(e.getMessage());
        }
    }
    ++xml_platform_references;
    held_ = true;
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------------
// Construction

options_file_parser::options_file_parser(const std::string& file_name)
    : label_stack_(label_stack_capacity, nullptr), file_name_(file_name) {
    // On platform failure the constructor returns before the DOM parser and error handler exist.
    // parse() then refuses to run, because it requires a valid parser.
    if (std::optional<std::string> failure = platform_.acquire()) {
        problem_ = true;
        last_message_ = fmt::format("*** File {}: fatal error during parser initialization!\n{}", file_name_, *failure);
        parse_errors_.add_error(last_message_);
        parser_valid_ = false;
        return;
    }

    // The tracking parser fills this object's findings_ and lines_ directly during the scan.
    dom_parser_ = std::make_unique<tracking_parser>(findings_, lines_);
    // An options file stands on its own and never needs a document type declaration. Refusing one keeps
    // the parser from fetching a DTD or an external entity (a device such as /dev/stdin, or a URL, could
    // block the run) and from expanding nested entities without end; the file then fails like any other
    // malformed file, with the library's message and its line.
    dom_parser_->getDomConfig()->setParameter(xercesc::XMLUni::fgDOMDisallowDoctype, true);

    try {
        error_handler_ = std::make_unique<options_file_parser_error_handler>(&parse_errors_);
    } catch (const std::bad_alloc&) {
        // Allocation failure is reported as the project's own out-of-memory exception, naming this
        // class and the constructor.
        throw e_mempager_not_enough_memory("Not enough memory to create the options file error handler", class_name,
                                           "options_file_parser");
    }
    // Every warning and error the library reports during loading and parsing goes to
    // error_handler_, which files them in parse_errors_.
    dom_parser_->getDomConfig()->setParameter(xercesc::XMLUni::fgDOMErrorHandler, error_handler_.get());
    error_handler_->reset_errors();

    if (problem_) parser_valid_ = false;
}

// The DOM parser is released before the handler and the platform reference (member order).
options_file_parser::~options_file_parser() = default;

// ---------------------------------------------------------------------------------------------------
// Parsing

std::optional<std::string> options_file_parser::read_file(std::string& why_not) {
    // Counted before the open, so a failed attempt is counted too.
    ++file_reads_;
    std::ifstream file(file_name_, std::ios::binary);
    if (!file) {
        // The system's reason for the failed open.
        why_not = std::strerror(errno);
        return std::nullopt;
    }
    // One byte more than allowed tells a file that is too large without reading it all (a device such as
    // /dev/zero never ends).
    std::string content(max_file_bytes + 1, '\0');
    // Asks for one byte more than allowed. A shorter file stops early and sets eof and fail but
    // not bad, which is the normal case here.
    file.read(content.data(), static_cast<std::streamsize>(content.size()));
    // Only a real read failure sets badbit; reaching the end of the file does not.
    if (file.bad()) {
        why_not = "it could not be read";
        return std::nullopt;
    }
    // gcount is the number of bytes actually read. Example: a 10-byte file leaves a 10-byte
    // string.
    content.resize(static_cast<std::size_t>(file.gcount()));
    // Example: a file of 4 MiB plus one byte fills all 4194305 bytes and is refused;
    // max_file_bytes >> 20 prints as 4.
    if (content.size() > max_file_bytes) {
        why_not = fmt::format("it is larger than {} MiB, far more than any options file", max_file_bytes >> 20);
        return std::nullopt;
    }
    return content;
}

// Null or any element not built by this parse is absent from lines_ and gives 0.
long options_file_parser::get_line(const DOMElement* element) const {
    const auto found = lines_.find(element);
    return found == lines_.end() ? 0 : found->second;
}

// Climbs parent links until it reaches a node that is not an element (the document node),
// prepending each name. A null element gives an empty path.
std::string options_file_parser::path_of(const DOMElement* element) {
    std::string path;
    for (const xercesc::DOMNode* node = element; node != nullptr && node->getNodeType() == xercesc::DOMNode::ELEMENT_NODE;
         node = node->getParentNode()) {
        // An element whose name cannot be read adds an empty segment rather than stopping the
        // walk.
        const std::string name = dom_node_utilities::get_node_name(node).value_or("");
        path = path.empty() ? name : name + "/" + path;
    }
    return path;
}

void options_file_parser::parse() {
    PS_REQUIRE(is_parser_valid());
    PS_REQUIRE(!is_parsing_done());
    // Cleared so that only this parse's problems decide the outcome.
    problem_ = false;

    std::string why_not;
    const std::optional<std::string> content = read_file(why_not);
    // An unreadable file leaves the parser invalid and parsing_done_ false, so no walk can start.
    if (!content) {
        last_message_ = fmt::format("*** File {}: the file cannot be read: {}", file_name_, why_not);
        parse_errors_.add_error(last_message_);
        parser_valid_ = false;
        throw e_algorithm_error_detected();
    }

    try {
        xercesc::DOMConfiguration* config = dom_parser_->getDomConfig();
        if (schema_path_) {
            // Only the shipped schema: locations named in the file itself are never followed.
            config->setParameter(xercesc::XMLUni::fgDOMNamespaces, true);
            config->setParameter(xercesc::XMLUni::fgXercesSchema, true);
            // The file's own schemaLocation hints are not loaded; only the grammar cached below is
            // used, through the next parameter.
            config->setParameter(xercesc::XMLUni::fgXercesLoadSchema, false);
            config->setParameter(xercesc::XMLUni::fgXercesUseCachedGrammarInParse, true);
            // The schema's bytes are read and checked once (no document type declaration: no DTD, no entity
            // expanded) and the grammar is loaded from those very bytes.
            std::string schema_problem;
            // read_schema leaves its reason in schema_problem when it returns none.
            const std::optional<std::string> schema = options_schema_checker::read_schema(*schema_path_, schema_problem);
            xercesc::Grammar* grammar = nullptr;
            if (schema) {
                // The schema path becomes the system id, so the library's messages about the
                // schema name it.
                const xercesc::TranscodeFromStr schema_id(reinterpret_cast<const XMLByte*>(schema_path_->data()),
                                                          schema_path_->size(), "UTF-8");
                xercesc::MemBufInputSource schema_source(reinterpret_cast<const XMLByte*>(schema->data()),
                                                         schema->size(), schema_id.str(), false);
                // The wrapper does not adopt schema_source, which lives on this stack frame.
                xercesc::Wrapper4InputSource schema_input(&schema_source, false);
                // Passing true caches the grammar, and the cached-grammar setting makes the
                // document parse validate against it.
                grammar = dom_parser_->loadGrammar(&schema_input, xercesc::Grammar::SchemaGrammarType, true);
            }
            // A schema that cannot be loaded fails the parse, with the checker's reason appended
            // when it gave one.
            if (grammar == nullptr) {
                problem_ = true;
                last_message_ = fmt::format("*** File {}: the schema {} could not be loaded{}", file_name_, *schema_path_,
                                            schema_problem.empty() ? std::string() : ": " + schema_problem);
                parse_errors_.add_error(last_message_);
            } else if (!error_handler_->has_errors()) {
                config->setParameter(xercesc::XMLUni::fgDOMValidate, true);
                // Schema findings then bypass the error list: each goes to the tracking parser
                // with its line and waits there for the next element boundary.
                error_handler_->set_validation_sink(
                    [this](long line, const std::string& message) { dom_parser_->note_finding(line, message); });
            }
        }
        if (!problem_ && !error_handler_->has_errors()) {
            // Drops any document the parser still owns before building a new one.
            dom_parser_->resetDocumentPool();
            const xercesc::TranscodeFromStr system_id(reinterpret_cast<const XMLByte*>(file_name_.data()),
                                                      file_name_.size(), "UTF-8");
            xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(content->data()), content->size(),
                                              system_id.str(), false);
            // Parsing from the in-memory copy means the file is never read a second time.
            xercesc::Wrapper4InputSource input(&source, false);
            document_ = dom_parser_->parse(&input);
            // Findings reported after the last element boundary are kept with a null element.
            dom_parser_->flush_findings();
        }
    } catch (const bound_exceeded& e) {
        problem_ = true;
        // The partial tree is not kept after a bound stops the scan.
        document_ = nullptr;
        last_message_ = fmt::format("*** File {}: refused: {}", file_name_, e.message);
        parse_errors_.add_error(last_message_);
    } catch (const xercesc::XMLException& e) {
        problem_ = true;
        last_message_ = fmt::format("*** File {}: {}", file_name_, dom_node_utilities::transcode(e.getMessage()));
        parse_errors_.add_error(last_message_);
    } catch (const xercesc::DOMException& e) {
        problem_ = true;
        // The numeric DOMException code is always given; the library's text for that code is
        // appended when it has one.
        last_message_ = fmt::format("*** File {}: DOM Error during parsing\n    DOMException code: {}", file_name_,
                                    static_cast<long>(e.code));
        // The message buffer holds at most 2047 characters plus the terminating null, which the
        // zero initialisation guarantees.
        constexpr XMLSize_t max_chars = 2047;
        XMLCh message[max_chars + 1] = {};
        if (xercesc::DOMImplementation::loadDOMExceptionMsg(e.code, message, max_chars))
            last_message_ += "\n    " + dom_node_utilities::transcode(message);
        parse_errors_.add_error(last_message_);
    } catch (...) {
        problem_ = true;
        last_message_ = fmt::format("*** File {}: unexpected exception during parsing!", file_name_);
        parse_errors_.add_error(last_message_);
    }

    // Errors the schema sink did not take (malformed XML, a refused declaration, an I/O problem)
    // fail the parse here, even when no exception was thrown.
    if (error_handler_->has_errors()) {
        problem_ = true;
        last_message_ = fmt::format("*** File {}: {}", file_name_, error_handler_->get_error_message());
        // The library calls a refused declaration only "invalid document structure": say what it was.
        if (content->find("<!DOCTYPE") != std::string::npos)
            last_message_ += ": document type declarations (<!DOCTYPE ...>) are not accepted in an options file";
        parse_errors_.add_error(last_message_);
    }
    // Checked only when nothing else failed, so an earlier error keeps its own message.
    if (!problem_ && (document_ == nullptr || document_->getDocumentElement() == nullptr)) {
        // Not expected from the library after a clean parse, but a walk without a tree must not start.
        problem_ = true;
        last_message_ = fmt::format("*** File {}: no document element could be read", file_name_);
        parse_errors_.add_error(last_message_);
    }

    // A failed parse leaves parser_valid_ false. Since parse() requires a valid parser, it cannot
    // be called again.
    parser_valid_ = !problem_;
    if (!parser_valid_) throw e_algorithm_error_detected();

    parsing_done_ = true;
    PS_ENSURE(is_parsing_done());
}

// ---------------------------------------------------------------------------------------------------
// Navigation

DOMElement* options_file_parser::find_label(DOMElement* start, const std::string& label_path, int label_index) const {
    // Both slash and backslash separate names. Example: "root/io/output" yields root, io, output.
    string_tokenizer tokens(label_path, "/\\");
    DOMElement* found = start;
    std::string last_name;

    // An absolute path must begin with the root element's exact name; otherwise nothing is found.
    if (start == nullptr) {
        const std::optional<std::string> root_name = tokens.next_token();
        DOMElement* root = document_ != nullptr ? document_->getDocumentElement() : nullptr;
        if (!root_name || root == nullptr || dom_node_utilities::get_node_name(root) != *root_name) return nullptr;
        found = root;
        last_name = *root_name;
    } else if (!tokens.has_more_tokens()) {
        return nullptr;  // a relative path must name at least one label
    }

    // Each name steps to the first child element of that name. Example: "root/io/output" with
    // index 2 reaches root, then its first io, then that io's first output.
    while (std::optional<std::string> name = tokens.next_token()) {
        found = dom_node_utilities::get_first_child_element(found, *name);
        if (found == nullptr) return nullptr;
        last_name = *name;
    }
    // Index n moves n-1 times to later siblings with the last name, so index 1 (or less) keeps the
    // first match. In the example above, index 2 gives the second output under that io.
    for (int i = 1; i < label_index; ++i) {
        found = dom_node_utilities::get_next_sibling_element(found, last_name);
        if (found == nullptr) return nullptr;
    }
    return found;
}

void options_file_parser::push_label(DOMElement* label) {
    // The stack is indexed from 1 (entry 0 unused), so depth_ is also the index of the label just
    // pushed.
    ++depth_;
    const auto needed = static_cast<std::size_t>(depth_) + 1;
    if (needed > label_stack_.size()) {
        // The rounding up adds whole steps of label_stack_growth, however far past the end the new
        // depth lies.
        const std::size_t steps = (needed - label_stack_.size() + label_stack_growth - 1) / label_stack_growth;
        label_stack_.resize(label_stack_.size() + steps * label_stack_growth, nullptr);
    }
    label_stack_[static_cast<std::size_t>(depth_)] = label;
    current_label_ = label;
}

void options_file_parser::set_current_label(const std::string& label_path, int label_index) {
    PS_REQUIRE(is_parsing_done());
    PS_REQUIRE(label_index > 0);

    // An absolute search; when it fails the exception is thrown before depth_ or the current label
    // change, so the walk stays where it was.
    DOMElement* found = find_label(nullptr, label_path, label_index);
    if (found == nullptr)
        throw_not_found("set_current_label", fmt::format("Label not found: {} (index {})", label_path, label_index));
    // Resetting depth_ before the push leaves this label alone on the stack at depth 1.
    depth_ = 0;
    push_label(found);

    PS_ENSURE(is_current_label_set());
}

void options_file_parser::set_current_sublabel(const std::string& label_path, int label_index) {
    PS_REQUIRE(is_parsing_done());
    PS_REQUIRE(is_current_label_set());
    PS_REQUIRE(label_index > 0);

    // The search starts from the current label. A multi-name path still pushes one level, so one
    // backtrack undoes it.
    DOMElement* found = find_label(current_label_, label_path, label_index);
    if (found == nullptr)
        throw_not_found("set_current_sublabel", fmt::format("Label not found: {} (index {}) under {}", label_path,
                                                            label_index, get_current_label_name()));
    push_label(found);

    PS_ENSURE(is_current_label_set());
}

// Example: set_current_label (depth 1) followed by two sublabels (depth 3); backtrack makes depth
// 2 and restores the label pushed by the first sublabel.
void options_file_parser::backtrack() {
    PS_REQUIRE(is_parsing_done());
    PS_REQUIRE(is_backtracking_possible());
    --depth_;
    current_label_ = label_stack_[static_cast<std::size_t>(depth_)];
}

// ---------------------------------------------------------------------------------------------------
// Reading

std::string options_file_parser::get_label_value() const {
    PS_REQUIRE(is_parsing_done());
    PS_REQUIRE(is_current_label_set());
    // A label without readable text yields an empty string rather than an error.
    return dom_node_utilities::get_node_text(current_label_).value_or(std::string());
}

void options_file_parser::set_label_value(const std::string& text) {
    PS_REQUIRE(is_parsing_done());
    PS_REQUIRE(is_current_label_set());
    // The UTF-8 text is transcoded into the library's character type before setTextContent
    // replaces the element's content.
    const xercesc::TranscodeFromStr wide(reinterpret_cast<const XMLByte*>(text.data()), text.size(), "UTF-8");
    current_label_->setTextContent(wide.str());
}

void options_file_parser::set_attribute(const std::string& attr_name, const std::string& value) {
    PS_REQUIRE(is_parsing_done());
    PS_REQUIRE(is_current_label_set());
    // Both name and value are transcoded from UTF-8. setAttribute adds the attribute or overwrites
    // its value.
    const xercesc::TranscodeFromStr name(reinterpret_cast<const XMLByte*>(attr_name.data()), attr_name.size(),
                                         "UTF-8");
    const xercesc::TranscodeFromStr wide(reinterpret_cast<const XMLByte*>(value.data()), value.size(), "UTF-8");
    current_label_->setAttribute(name.str(), wide.str());
}

void options_file_parser::write_file(const std::string& path) const {
    PS_REQUIRE(is_parsing_done());
    // Null-terminated "LS": asks the registry for an implementation with load and save features.
    static const XMLCh features_LS[] = {xercesc::chLatin_L, xercesc::chLatin_S, xercesc::chNull};
    xercesc::DOMImplementation* implementation = xercesc::DOMImplementationRegistry::getDOMImplementation(features_LS);
    // Builds the e_IO naming the path and the reason; the caller throws it.
    auto failure = [&](const std::string& why) {
        e_IO e(fmt::format("Unable to write the options file \"{}\": {}", path, why), class_name, "write_file");
        return e;
    };
    if (implementation == nullptr) throw failure("no DOM implementation with load and save features");
    // The serializer and output are library objects freed with release() rather than delete; this
    // deleter lets unique_ptr do that on every exit.
    struct release {
        void operator()(xercesc::DOMLSSerializer* p) const { p->release(); }
        void operator()(xercesc::DOMLSOutput* p) const { p->release(); }
    };
    std::unique_ptr<xercesc::DOMLSSerializer, release> serializer(implementation->createLSSerializer());
    std::unique_ptr<xercesc::DOMLSOutput, release> output(implementation->createLSOutput());
    // Null-terminated "UTF-8" in the library's character type.
    static const XMLCh utf8[] = {xercesc::chLatin_U, xercesc::chLatin_T, xercesc::chLatin_F, xercesc::chDash,
                                 xercesc::chDigit_8, xercesc::chNull};
    output->setEncoding(utf8);
    try {
        // Opening the target can raise an XMLException, which the catch below turns into the same
        // e_IO.
        xercesc::LocalFileFormatTarget target(path.c_str());
        // The target lives on this frame, so it outlives the write that uses it.
        output->setByteStream(&target);
        if (!serializer->write(document_, output.get())) throw failure("the document could not be serialised");
        // Flushes the target's buffered bytes, so the file is complete before the method returns.
        target.flush();
    } catch (const xercesc::XMLException& e) {
        throw failure(dom_node_utilities::transcode(e.getMessage()));
    }
}

double options_file_parser::get_label_value_as_double() const {
    PS_REQUIRE(is_parsing_done());
    PS_REQUIRE(is_current_label_set());
    const std::string text = get_label_value();
    // Example: "  3.5e2 kg" yields 350. "kg" alone has no numeric prefix and throws.
    const std::optional<double> value = leading_double(text);
    if (!value)
        throw_not_a_number("get_label_value_as_double",
                           fmt::format("Not a number in label {}: \"{}\"", get_current_label_name(), text));
    return *value;
}

std::string options_file_parser::get_attribute(const std::string& attr_name) const {
    PS_REQUIRE(is_parsing_done());
    PS_REQUIRE(is_current_label_set());
    std::optional<std::string> value = dom_node_utilities::get_attribute_value(current_label_, attr_name);
    if (!value)
        throw_not_found("get_attribute",
                        fmt::format("Attribute not found: {} in label {}", attr_name, get_current_label_name()));
    return *value;
}

long options_file_parser::get_attribute_as_long(const std::string& attr_name) const {
    PS_REQUIRE(is_parsing_done());
    PS_REQUIRE(is_current_label_set());
    const std::string text = get_attribute(attr_name);
    // Example: " 42abc" yields 42. An empty attribute has no digits and throws e_I_parse_error.
    const std::optional<long> value = leading_long(text);
    if (!value)
        throw_not_a_number("get_attribute_as_long", fmt::format("Not a whole number in attribute {} of label {}: \"{}\"",
                                                                attr_name, get_current_label_name(), text));
    return *value;
}

int options_file_parser::get_attribute_as_int(const std::string& attr_name) const {
    PS_REQUIRE(is_parsing_done());
    PS_REQUIRE(is_current_label_set());
    const long value = get_attribute_as_long(attr_name);
    // The value is read as long first, so a number that fits long but not int, such as 3000000000
    // where long is wider than int, is refused here.
    if (value < INT_MIN || value > INT_MAX)
        throw_not_a_number("get_attribute_as_int", fmt::format("Whole number out of range in attribute {} of label {}: {}",
                                                               attr_name, get_current_label_name(), value));
    return static_cast<int>(value);
}

int options_file_parser::get_number_of_sublabels(const std::string& sublabel) const {
    PS_REQUIRE(is_parsing_done());
    PS_REQUIRE(is_current_label_set());
    // Counts only direct child elements with that exact name.
    return dom_node_utilities::get_number_of_child_elements(current_label_, sublabel);
}

std::string options_file_parser::get_current_label_name() const {
    // Used in the messages of the not-found and not-a-number exceptions.
    return dom_node_utilities::get_node_name(current_label_).value_or(std::string());
}

std::string options_file_parser::get_root_label_name() const {
    // Empty until a parse has succeeded, even if a document exists from a failed attempt.
    if (!parsing_done_ || document_ == nullptr) return {};
    return dom_node_utilities::get_node_name(document_->getDocumentElement()).value_or(std::string());
}

std::unique_ptr<parse_errors> options_file_parser::get_parse_errors() const {
    try {
        // The caller gets its own copy; later problems recorded here do not reach it.
        return std::make_unique<parse_errors>(parse_errors_);
    } catch (const std::bad_alloc&) {
        throw e_mempager_not_enough_memory("Not enough memory to copy the parse errors", class_name,
                                           "get_parse_errors");
    }
}

// ---------------------------------------------------------------------------------------------------
// Number conversions

std::optional<double> options_file_parser::leading_double(std::string_view text) {
    // The sign is taken off by hand and the value negated at the end, because from_chars does not
    // accept a leading '+'.
    const std::size_t start = skip_space(text, 0);
    std::size_t pos = start;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    const std::size_t mantissa = pos;

    // A point needs digits on at least one side. Example: ".5" and "5." are numbers; "." and "-"
    // alone are not.
    std::size_t end = skip_digits(text, pos);
    bool digits = end > pos;
    if (end < text.size() && text[end] == '.') {
        const std::size_t fraction_end = skip_digits(text, end + 1);
        digits = digits || fraction_end > end + 1;
        end = fraction_end;
    }
    if (!digits) return std::nullopt;
    // An exponent is used only when digits follow the 'e' and optional sign. Example: "2e" reads
    // as 2, "1.5e+3x" as 1500.
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        std::size_t exponent = end + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
        const std::size_t exponent_end = skip_digits(text, exponent);
        if (exponent_end > exponent) end = exponent_end;
    }

    double value = 0.0;
    const char* first = text.data() + mantissa;
    const char* last = text.data() + end;
    const std::from_chars_result result = std::from_chars(first, last, value, std::chars_format::general);
    // A value outside the range of double makes from_chars report out of range, which gives none
    // rather than an infinity.
    if (result.ec != std::errc() || result.ptr != last) return std::nullopt;
    // Negation follows the conversion, so "-0" yields negative zero.
    return negative ? -value : value;
}

std::optional<long> options_file_parser::leading_long(std::string_view text) {
    // A '+' is skipped by hand because from_chars does not take it. "+-5" is refused, since the
    // minus left after it would otherwise be read.
    std::size_t pos = skip_space(text, 0);
    if (pos < text.size() && text[pos] == '+') {
        ++pos;
        if (pos < text.size() && text[pos] == '-') return std::nullopt;
    }
    long value = 0;
    // from_chars reads the longest run of base-10 digits with an optional minus. Example: " -12x"
    // yields -12.
    const std::from_chars_result result = std::from_chars(text.data() + pos, text.data() + text.size(), value, 10);
    // No digits give invalid_argument and a value beyond long gives out of range; both become
    // none.
    if (result.ec != std::errc()) return std::nullopt;
    return value;
}
