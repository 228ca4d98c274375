#pragma once

#include <ostream>
#include <stdexcept>
#include <string>

#include "time_g.h"

/// Root of the exception family: every failure of the system is thrown as an e_any (or a kind of it)
/// by value, a std::runtime_error whose kind is its type (`_name_code()`: "e_IO", "e_I_parse_error", ...).
/// It carries a description, where it happened (file, line, class, method), a severity, the time it was
/// raised and the device it concerns. Handlers that add context replace the description, which `what()`
/// gives.
class e_any : public std::runtime_error {
public:
    /// Severity codes; `_severity()` gives their texts.
    enum severity_code { unspecified = 0, informational = 1, warning = 2, fatal_error = 3 };

    /// An exception raised now, with no description and no severity.
    e_any();
    /// An exception raised now with the given description.
    explicit e_any(std::string description);
    /// An exception raised now with description, issuing class and method.
    e_any(std::string description, std::string class_in, std::string method_in);
    ~e_any() override = default;

    /// The description, as it is now.
    const char* what() const noexcept override;
    /// Writes the code, description and origin on the stream.
    virtual void print(std::ostream& os) const;

    virtual void set_description(const std::string& text);
    virtual std::string _description() const;
    virtual void set_file(const std::string& text);
    virtual std::string _file() const;
    virtual void set_line(int line);
    virtual int _line() const;
    virtual void set_class_in(const std::string& text);
    virtual std::string _class_in() const;
    virtual void set_method_in(const std::string& text);
    virtual std::string _method_in() const;
    /// Sets one of the severity_code values.
    virtual void set_severity(int code);
    /// "INFORMATIONAL", "WARNING", "FATAL ERROR" or "No specific severity has been given".
    virtual std::string _severity() const;
    /// Copies the time the exception was raised into t.
    virtual void _time(time_g& t) const;
    /// The kind's name, for example "e_I_parse_error".
    virtual std::string _name_code() const;
    /// The kind's number.
    virtual int _num_code() const;
    virtual std::string _device() const;
    virtual void set_device(const std::string& text);

private:
    std::string description_;
    std::string file_;
    int line_ = 0;
    std::string class_in_;
    std::string method_in_;
    int severity_ = unspecified;
    time_g time_;
    std::string device_;
};

std::ostream& operator<<(std::ostream& os, const e_any& e);

// Declares a kind of exception that only changes its code name and number.
#define PATHSCORE_EXCEPTION_KIND(kind, base, number)                      \
    class kind : public base {                                            \
    public:                                                               \
        using base::base;                                                 \
        std::string _name_code() const override { return #kind; }       \
        int _num_code() const override { return number; }                 \
    }

PATHSCORE_EXCEPTION_KIND(e_I, e_any, 100);
PATHSCORE_EXCEPTION_KIND(e_IO, e_I, 110);
PATHSCORE_EXCEPTION_KIND(e_I_file_bad_name, e_I, 130);
PATHSCORE_EXCEPTION_KIND(e_algorithm, e_any, 200);
PATHSCORE_EXCEPTION_KIND(e_algorithm_object_not_found, e_algorithm, 210);
PATHSCORE_EXCEPTION_KIND(e_algorithm_error_detected, e_algorithm, 220);
PATHSCORE_EXCEPTION_KIND(e_mempager, e_any, 300);
PATHSCORE_EXCEPTION_KIND(e_mempager_not_enough_memory, e_mempager, 310);

/// A file that could not be parsed; its description names the position (line and column) when known.
class e_I_parse_error : public e_I {
public:
    using e_I::e_I;
    void print(std::ostream& os) const override;
    std::string _description() const override;
    std::string _name_code() const override { return "e_I_parse_error"; }
    int _num_code() const override { return 120; }
    void set_position(int line, int column);

private:
    int parse_line_ = 0;
    int parse_column_ = 0;
};

/// A failed contract check: the condition text, the source file and the line.
class e_bs_contract_violation : public e_any {
public:
    using e_any::e_any;
    void set_contract(const std::string& text);
    std::string _contract() const { return contract_; }
    std::string _name_code() const override { return "e_bs_contract_violation"; }
    int _num_code() const override { return 900; }

private:
    std::string contract_;
};

class e_bs_precondition_violation : public e_bs_contract_violation {
public:
    using e_bs_contract_violation::e_bs_contract_violation;
    std::string _name_code() const override { return "e_bs_precondition_violation"; }
    int _num_code() const override { return 910; }
};

class e_bs_postcondition_violation : public e_bs_contract_violation {
public:
    using e_bs_contract_violation::e_bs_contract_violation;
    std::string _name_code() const override { return "e_bs_postcondition_violation"; }
    int _num_code() const override { return 920; }
};

std::ostream& operator<<(std::ostream& os, const e_bs_contract_violation& v);
std::ostream& operator<<(std::ostream& os, const e_bs_precondition_violation& v);
std::ostream& operator<<(std::ostream& os, const e_bs_postcondition_violation& v);
