/*
 * Every constructor stamps the raise time with time_g::set_to_now. The description is kept in its
 * own member beside the runtime_error message, so set_description can replace it and what() gives
 * the new text. print and the operator<< overloads take the kind name from the virtual _name_code,
 * so a derived kind prints its own name even through a base reference. Parse errors append their
 * position to the description. Contract violations have a stream format of their own.
 */
#include "e_any.h"

#include <utility>

e_any::e_any() : std::runtime_error(std::string()) { time_.set_to_now(); }

e_any::e_any(std::string description) : std::runtime_error(description), description_(std::move(description)) {
    time_.set_to_now();
}

e_any::e_any(std::string description, std::string class_in, std::string method_in)
    : std::runtime_error(description),
      description_(std::move(description)),
      class_in_(std::move(class_in)),
      method_in_(std::move(method_in)) {
    time_.set_to_now();
}

const char* e_any::what() const noexcept { return description_.c_str(); }

// Example: an e_IO with description "disk full", class "child_process" and method
// "run_child_process" prints "e_IO: disk full [child_process.run_child_process]". The method
// appears only when a class is set, and the file part only when a file is set.
void e_any::print(std::ostream& os) const {
    os << _name_code() << ": " << _description();
    if (!class_in_.empty()) {
        os << " [" << class_in_;
        if (!method_in_.empty()) os << "." << method_in_;
        os << "]";
    }
    if (!file_.empty()) os << " (" << file_ << ":" << line_ << ")";
}

void e_any::set_description(const std::string& text) { description_ = text; }
std::string e_any::_description() const { return description_; }
void e_any::set_file(const std::string& text) { file_ = text; }
std::string e_any::_file() const { return file_; }
void e_any::set_line(int line) { line_ = line; }
int e_any::_line() const { return line_; }
void e_any::set_class_in(const std::string& text) { class_in_ = text; }
std::string e_any::_class_in() const { return class_in_; }
void e_any::set_method_in(const std::string& text) { method_in_ = text; }
std::string e_any::_method_in() const { return method_in_; }
void e_any::set_severity(int code) { severity_ = code; }

// Any code outside the three named values, including the default unspecified, gives the fallback
// text.
std::string e_any::_severity() const {
    switch (severity_) {
        case informational: return "INFORMATIONAL";
        case warning: return "WARNING";
        case fatal_error: return "FATAL ERROR";
        default: return "No specific severity has been given";
    }
}

void e_any::_time(time_g& t) const { t = time_; }
std::string e_any::_name_code() const { return "e_any"; }
int e_any::_num_code() const { return 1; }
std::string e_any::_device() const { return device_; }
void e_any::set_device(const std::string& text) { device_ = text; }

std::ostream& operator<<(std::ostream& os, const e_any& e) {
    e.print(os);
    return os;
}

void e_I_parse_error::set_position(int line, int column) {
    parse_line_ = line;
    parse_column_ = column;
}

std::string e_I_parse_error::_description() const {
    if (parse_line_ <= 0) return e_I::_description();
    return e_I::_description() + " (line " + std::to_string(parse_line_) + ", column " +
           std::to_string(parse_column_) + ")";
}

// Writes only the kind and the description, leaving out class, method and file.
void e_I_parse_error::print(std::ostream& os) const { os << _name_code() << ": " << _description(); }

void e_bs_contract_violation::set_contract(const std::string& text) { contract_ = text; }

// Ends with a newline, unlike e_any::print.
std::ostream& operator<<(std::ostream& os, const e_bs_contract_violation& v) {
    return os << v._name_code() << ": contract \"" << v._contract() << "\" violated in " << v._file() << ", line "
              << v._line() << '\n';
}

// The cast selects the contract-violation format, while the name printed still comes from the
// virtual _name_code, here e_bs_precondition_violation.
std::ostream& operator<<(std::ostream& os, const e_bs_precondition_violation& v) {
    return os << static_cast<const e_bs_contract_violation&>(v);
}

std::ostream& operator<<(std::ostream& os, const e_bs_postcondition_violation& v) {
    return os << static_cast<const e_bs_contract_violation&>(v);
}
