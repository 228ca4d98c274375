#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

/// A 1-based list of optional texts (authors of the options file).
class author_list {
public:
    author_list() = default;
    author_list(const author_list& other) = default;
    author_list& operator=(const author_list& other) = default;
    virtual ~author_list() = default;

    /// Drops every item and makes room for n empty entries (a negative n counts as 0).
    void set_number_of_items(int n);
    /// Stores a copy of text at 1-based index i; false (nothing changed) outside 1..count.
    bool set_item(int i, const std::string& text);
    /// A copy of item i; none outside 1..count or for an empty entry.
    std::optional<std::string> get_item(int i) const;
    int get_number_of_items() const { return static_cast<int>(items_.size()); }

private:
    std::vector<std::optional<std::string>> items_;
};

/// A 1-based list of optional texts (reference documents of the options file).
class document_list : public author_list {
public:
    using author_list::author_list;
};

/// Who made the options file and for which project. Every field is optional.
class lineage {
public:
    void set_author_list(const author_list* list);
    void set_date_time(const std::optional<std::string>& text) { date_time_ = text; }
    void set_department(const std::optional<std::string>& text) { department_ = text; }
    void set_id(const std::optional<std::string>& text) { id_ = text; }
    void set_name(const std::optional<std::string>& text) { name_ = text; }
    void set_organization(const std::optional<std::string>& text) { organization_ = text; }
    void set_project(const std::optional<std::string>& text) { project_ = text; }
    void set_document_list(const document_list* list);
    void set_remarks(const std::optional<std::string>& text) { remarks_ = text; }
    void set_task(const std::optional<std::string>& text) { task_ = text; }

    /// A copy of the author list, or null when unset.
    std::unique_ptr<author_list> get_author_list() const;
    std::optional<std::string> get_date_time() const { return date_time_; }
    std::optional<std::string> get_department() const { return department_; }
    std::optional<std::string> get_id() const { return id_; }
    std::optional<std::string> get_name() const { return name_; }
    std::optional<std::string> get_organization() const { return organization_; }
    std::optional<std::string> get_project() const { return project_; }
    /// A copy of the document list, or null when unset.
    std::unique_ptr<document_list> get_document_list() const;
    std::optional<std::string> get_remarks() const { return remarks_; }
    std::optional<std::string> get_task() const { return task_; }

private:
    std::optional<author_list> author_list_;
    std::optional<std::string> date_time_;
    std::optional<std::string> department_;
    std::optional<std::string> id_;
    std::optional<std::string> name_;
    std::optional<std::string> organization_;
    std::optional<std::string> project_;
    std::optional<document_list> document_list_;
    std::optional<std::string> remarks_;
    std::optional<std::string> task_;
};
