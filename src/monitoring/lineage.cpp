/*
 * Stores a 1-based list of optional texts and a lineage that keeps its author and document lists
 * by value. Setters copy from a pointer, with null clearing the list, and getters hand out a fresh
 * copy, so no list is shared with a caller.
 */
#include "monitoring/lineage.h"

void author_list::set_number_of_items(int n) { items_.assign(static_cast<std::size_t>(n < 0 ? 0 : n), std::nullopt); }

bool author_list::set_item(int i, const std::string& text) {
    // Index i lives in slot i-1.
    if (i < 1 || i > get_number_of_items()) return false;
    items_[static_cast<std::size_t>(i - 1)] = text;
    return true;
}

std::optional<std::string> author_list::get_item(int i) const {
    if (i < 1 || i > get_number_of_items()) return std::nullopt;
    return items_[static_cast<std::size_t>(i - 1)];
}

void lineage::set_author_list(const author_list* list) {
    if (list) author_list_ = *list;
    else author_list_.reset();
}

void lineage::set_document_list(const document_list* list) {
    if (list) document_list_ = *list;
    else document_list_.reset();
}

std::unique_ptr<author_list> lineage::get_author_list() const {
    return author_list_ ? std::make_unique<author_list>(*author_list_) : nullptr;
}

std::unique_ptr<document_list> lineage::get_document_list() const {
    return document_list_ ? std::make_unique<document_list>(*document_list_) : nullptr;
}
