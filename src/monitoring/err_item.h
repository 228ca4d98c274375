#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "e_any.h"
#include "time_g.h"

/// One warning or error of a run, as it appears in the XML error file.
class err_item {
public:
    /// An empty item dated now.
    err_item();
    /// An item made from a caught exception: its time, a status from its severity, its description,
    /// an origin from its class/method or source file, and its code name.
    explicit err_item(const e_any& exception);

    /// Valid when dated, with a status and an error code.
    bool is_valid() const;

    /// One of "SUCCESS", "WARN", "ERROR", "FATAL".
    void set_status(const std::string& status);
    void set_description(const std::string& description);
    void set_origin(const std::string& origin);
    void set_err_code(const std::string& err_code);

    std::optional<std::string> get_status() const { return status_; }
    std::optional<std::string> get_description() const { return description_; }
    std::optional<std::string> get_origin() const { return origin_; }
    std::optional<std::string> get_err_code() const { return err_code_; }
    time_g get_date_time() const { return date_time_; }

    /// Appends the item's XML block to the file at path, indented by multiples of indentation blanks.
    void write_xml(const std::string& path, int indentation) const;
    /// The item's XML block as write_xml appends it.
    std::string xml_block(int indentation) const;

    /// `text` as XML character data, so that whatever a description quotes (a path with "&", bytes of a
    /// damaged input file) leaves the error file well-formed: "&", "<" and ">" become "&amp;", "&lt;" and
    /// "&gt;"; a byte that XML cannot carry (a control character other than tab, line end and carriage
    /// return, or a byte outside a valid UTF-8 sequence) becomes the four characters "\xNN" (hexadecimal).
    /// Other texts are returned unchanged.
    static std::string xml_text(std::string_view text);
    /// `text` with every byte that XML cannot carry written "\xNN", as xml_text does before escaping the
    /// markup characters (markup_escaped).
    static std::string xml_characters(std::string_view text);

    /// A value that a message quotes from outside (a token of a data file, a word of a metadata file, a file
    /// name), made safe for a terminal and short: every control character (tab and line end included) and
    /// every byte outside a valid UTF-8 sequence becomes "\xNN", and a value of more than `keep` characters
    /// is cut after them and followed by "... (N bytes)", N its whole length. Other texts are unchanged.
    static std::string quoted_value(std::string_view text, std::size_t keep = quoted_value_length);
    /// How many characters of a quoted value a message shows.
    static constexpr std::size_t quoted_value_length = 40;

    /// A message for the console: control characters other than tab and line end, and bytes outside a
    /// valid UTF-8 sequence, become "\xNN", so that no escape sequence from a file reaches the terminal.
    static std::string console_text(std::string_view text);

    /// The code text of plain warnings.
    static constexpr const char* warning_code = "No error code. It is a warning.";
    /// The code text of an item that reports a failure of no particular kind (the root kind's name).
    static constexpr const char* failure_code = "e_any";

private:
    time_g date_time_;
    std::optional<std::string> status_;
    std::optional<std::string> description_;
    std::optional<std::string> origin_;
    std::optional<std::string> err_code_;
};

/// Rank of a status word: SUCCESS 0 < WARN 1 < ERROR 2 < FATAL 3; none for any other text.
std::optional<int> status_rank(const std::string& status);
