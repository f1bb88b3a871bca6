#include "files/catalogue.h"

CatalogueRows::CatalogueRows(std::initializer_list<std::string_view> rows) {
    for (std::string_view row : rows)
        add(row);
}

std::string_view CatalogueRows::operator[](int i) const {
    const Span& s = spans_[static_cast<size_t>(i)];
    return std::string_view(text_).substr(s.start, s.length);
}

void CatalogueRows::setFirst(int i, char c) {
    const Span& s = spans_[static_cast<size_t>(i)];
    if (s.length > 0) text_[s.start] = c;
}

void CatalogueRows::add(std::string_view row) {
    spans_.push_back(
        {static_cast<std::uint32_t>(text_.size()), static_cast<std::uint32_t>(row.size())});
    text_ += row;
}

// The old text stays behind unused until the rows are released: rows are
// replaced rarely (a load state changing once per visit).
void CatalogueRows::replace(int i, std::string_view row) {
    spans_[static_cast<size_t>(i)] = {static_cast<std::uint32_t>(text_.size()),
                                      static_cast<std::uint32_t>(row.size())};
    text_ += row;
}

void CatalogueRows::erase(int i) {
    spans_.erase(spans_.begin() + i);
}

void CatalogueRows::reserve(size_t rows, size_t bytes) {
    spans_.reserve(rows);
    text_.reserve(bytes);
}

void CatalogueRows::release() {
    std::string().swap(text_);
    std::vector<Span>().swap(spans_);
}

bool CatalogueRows::operator==(const CatalogueRows& other) const {
    if (count() != other.count()) return false;
    for (int i = 0; i < count(); ++i)
        if ((*this)[i] != other[i]) return false;
    return true;
}
