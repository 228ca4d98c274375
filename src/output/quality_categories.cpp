#include "output/quality_categories.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

namespace {

// What a flag's name says, by the words it holds (lower case), and the colour of each kind; the first
// that matches wins, so that "ppp fix" is PPP.
const struct {
    const char* words[4];
    const char* colour;
} kinds[] = {
    {{"ppp", nullptr}, "#7b3fb0"},                          // purple
    {{"float", nullptr}, "#f28e1c"},                        // orange
    {{"fix", nullptr}, "#2ca02c"},                          // green
    {{"dgps", "sbas", "dgnss", nullptr}, "#1f6fd1"},        // blue
    {{"single", "spp", "standalone", nullptr}, "#d62728"},  // red
    {{"dead", "reckon", "dr", nullptr}, "#8c8c8c"},         // grey
};

// The colours of the other flags, in turn (a qualitative palette clear of the colours above).
const char* const others[] = {"#8c564b", "#e377c2", "#17becf", "#bcbd22",
                              "#393b79", "#e7ba52", "#637939", "#843c39"};

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Whether name holds word as a whole word (letters around it are not part of it).
bool holds_word(const std::string& name, const std::string& word) {
    for (std::size_t at = name.find(word); at != std::string::npos; at = name.find(word, at + 1)) {
        const bool starts = at == 0 || !std::isalpha(static_cast<unsigned char>(name[at - 1]));
        const std::size_t end = at + word.size();
        const bool ends = end == name.size() || !std::isalpha(static_cast<unsigned char>(name[end]));
        // "dr" only alone; the longer words also begin a longer word ("fixed", "reckoning").
        if (starts && (ends || word.size() > 2)) return true;
    }
    return false;
}

}  // namespace

std::vector<quality_categories::category> quality_categories::of_flags(
    std::vector<std::pair<std::int32_t, std::string>> flags) {
    std::sort(flags.begin(), flags.end());
    std::vector<category> out;
    std::size_t next_other = 0;
    for (const auto& [flag, name] : flags) {
        category c{flag, name.empty() ? "quality " + std::to_string(flag) : name, ""};
        const std::string words = lower(name);
        for (const auto& kind : kinds) {
            for (const char* const* w = kind.words; *w != nullptr && c.colour.empty(); ++w)
                if (holds_word(words, *w)) c.colour = kind.colour;
            if (!c.colour.empty()) break;
        }
        if (c.colour.empty()) c.colour = others[next_other++ % std::size(others)];
        out.push_back(std::move(c));
    }
    return out;
}

std::vector<quality_categories::category> quality_categories::of_summary(const nlohmann::json& summary) {
    std::vector<std::pair<std::int32_t, std::string>> flags;
    const auto q = summary.find("by_quality");
    if (q == summary.end() || !q->is_object() || !q->contains("flags")) return {};
    for (const auto& [key, item] : (*q)["flags"].items())
        flags.emplace_back(std::stoi(key),
                           item.contains("name") ? item["name"].get<std::string>() : std::string());
    return of_flags(std::move(flags));
}
