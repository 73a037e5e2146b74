#include "Internal/FormulaSymbols.h"

#include "Internal/EnumEntryNode.h"
#include "Internal/EnumerationNode.h"
#include "Internal/NumberText.h"

#include <algorithm>
#include <cctype>

namespace GenApi {
namespace detail {

namespace {
constexpr int kMaxExpressionDepth = 64;
// A name of the node that equals a built-in constant (E, PI) is renamed in
// the formula text, so that the node's own definition wins.
const char kShadowPrefix[] = "__node_";

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }

std::string Unshadow(const std::string& symbol) {
    const std::string prefix = kShadowPrefix;
    return symbol.compare(0, prefix.size(), prefix) == 0 ? symbol.substr(prefix.size()) : symbol;
}

FormulaValue ValueOf(Node& node) {
    if (node.IsFloatValued()) return FormulaValue::FromFloat(node.ReadFloat(false, false));
    return FormulaValue::FromInt(node.ReadInt(false, false));
}

bool EndsWith(const std::string& text, const char* tail) {
    const std::size_t n = std::char_traits<char>::length(tail);
    return text.size() > n && text.compare(text.size() - n, n, tail) == 0;
}

const char kEntryInfix[] = ".Entry.";

EnumEntryNode* EntryOf(Node& node, const std::string& symbolic) {
    auto* enumeration = dynamic_cast<EnumerationNode*>(&node);
    return enumeration ? static_cast<EnumEntryNode*>(enumeration->GetEntryByName(symbolic)) : nullptr;
}
}  // namespace

std::vector<const XmlElement*> FormulaSymbols::Elements(const char* name) const {
    if (!m_scope) return m_owner.Props(name);
    std::vector<const XmlElement*> out;
    for (const auto& c : m_scope->children)
        if (c->name == name) out.push_back(c.get());
    return out;
}

void FormulaSymbols::Parse(const XmlElement* scope) {
    m_scope = scope;
    for (const XmlElement* e : Elements("pVariable")) {
        const std::string* name = e->Attribute("Name");
        if (!name || name->empty()) m_owner.Fail<GenICam::RuntimeException>("<pVariable> without a Name attribute");
        Variable v;
        v.name = *name;
        v.nodeName = e->TrimmedText();
        const std::size_t entry = name->find(kEntryInfix);
        if (entry != std::string::npos && entry > 0) {
            v.property = Property::Entry;
            v.entry = name->substr(entry + sizeof kEntryInfix - 1);
        } else if (EndsWith(*name, ".Min")) {
            v.property = Property::Min;
        } else if (EndsWith(*name, ".Max")) {
            v.property = Property::Max;
        } else if (EndsWith(*name, ".Inc")) {
            v.property = Property::Inc;
        }
        m_variables.push_back(std::move(v));
    }
    for (const XmlElement* e : Elements("Constant")) {
        const std::string* name = e->Attribute("Name");
        if (!name || name->empty()) m_owner.Fail<GenICam::RuntimeException>("<Constant> without a Name attribute");
        int64_t i = 0;
        double f = 0;
        if (ParseInt64(e->TrimmedText(), i))
            m_constants.emplace_back(*name, FormulaValue::FromInt(i));
        else if (ParseDouble(e->TrimmedText(), f))
            m_constants.emplace_back(*name, FormulaValue::FromFloat(f));
        else
            m_owner.Fail<GenICam::RuntimeException>("<Constant> '" + *name + "' holds no number");
    }
    for (const XmlElement* e : Elements("Expression")) {
        const std::string* name = e->Attribute("Name");
        if (!name || name->empty()) m_owner.Fail<GenICam::RuntimeException>("<Expression> without a Name attribute");
        m_expressions.emplace_back(*name, Compile(e->TrimmedText(), "Expression"));
    }
}

void FormulaSymbols::Resolve() {
    for (Variable& v : m_variables) {
        v.node = m_owner.LinkNumeric(v.nodeName, "pVariable");
        if (v.property == Property::Entry && !EntryOf(*v.node, v.entry))
            m_owner.Fail<GenICam::RuntimeException>("<pVariable> '" + v.name + "' names entry '" + v.entry +
                                                    "', which '" + v.nodeName + "' does not have");
    }
    for (const auto& e : m_expressions) Check(*e.second, {});
    CheckExpressionCycles();
}

bool FormulaSymbols::Defines(const std::string& name) const {
    if (FindVariable(name)) return true;
    for (const auto& c : m_constants)
        if (c.first == name) return true;
    for (const auto& e : m_expressions)
        if (e.first == name) return true;
    return false;
}

std::string FormulaSymbols::ShadowConstants(const std::string& text) const {
    std::string out = text;
    for (const char* constant : {"E", "PI"}) {
        if (!Defines(constant)) continue;
        const std::string name = constant;
        std::string rewritten;
        for (std::size_t i = 0; i < out.size();) {
            const bool standalone = out.compare(i, name.size(), name) == 0 && (i == 0 || !IsNameChar(out[i - 1])) &&
                                    (i + name.size() == out.size() || !IsNameChar(out[i + name.size()]));
            if (standalone) {
                rewritten += kShadowPrefix + name;
                i += name.size();
            } else {
                rewritten += out[i++];
            }
        }
        out.swap(rewritten);
    }
    return out;
}

std::unique_ptr<Formula> FormulaSymbols::Compile(const std::string& text, const char* property) const {
    try {
        return std::make_unique<Formula>(ShadowConstants(text), m_mode);
    } catch (const FormulaError& e) {
        m_owner.Fail<GenICam::RuntimeException>(std::string("<") + property + "> '" + text + "': " + e.what());
    }
}

bool FormulaSymbols::VariablesReadable() const {
    // Limits and entries are known without reading the node.
    for (const Variable& v : m_variables)
        if (v.property == Property::Value && !IsReadable(v.node->Access())) return false;
    return true;
}

const FormulaSymbols::Variable* FormulaSymbols::FindVariable(const std::string& name) const {
    for (const Variable& v : m_variables)
        if (v.name == name) return &v;
    return nullptr;
}

FormulaSymbols::PropertyOf FormulaSymbols::FindProperty(const std::string& symbol) const {
    PropertyOf found;
    const std::size_t entry = symbol.find(kEntryInfix);
    if (entry != std::string::npos) {
        found.variable = FindVariable(symbol.substr(0, entry));
        found.property = Property::Entry;
        found.entry = symbol.substr(entry + sizeof kEntryInfix - 1);
        if (found.variable && EntryOf(*found.variable->node, found.entry)) return found;
    }
    const std::size_t dot = symbol.rfind('.');
    if (dot == std::string::npos) return PropertyOf();
    found.variable = FindVariable(symbol.substr(0, dot));
    if (!found.variable) return PropertyOf();
    const std::string suffix = symbol.substr(dot + 1);
    found.entry.clear();
    if (suffix == "Value")
        found.property = Property::Value;
    else if (suffix == "Min")
        found.property = Property::Min;
    else if (suffix == "Max")
        found.property = Property::Max;
    else if (suffix == "Inc")
        found.property = Property::Inc;
    else if (EntryOf(*found.variable->node, suffix)) {
        found.property = Property::Entry;
        found.entry = suffix;
    } else {
        return PropertyOf();
    }
    return found;
}

bool FormulaSymbols::Known(const std::string& symbol, const std::vector<std::string>& extraNames) const {
    if (std::find(extraNames.begin(), extraNames.end(), symbol) != extraNames.end() || Defines(symbol)) return true;
    return FindProperty(symbol).variable != nullptr;
}

void FormulaSymbols::Check(const Formula& formula, const std::vector<std::string>& extraNames) const {
    for (const std::string& symbol : formula.Symbols())
        if (!Known(Unshadow(symbol), extraNames))
            m_owner.Fail<GenICam::RuntimeException>("formula '" + formula.Text() + "' uses unknown symbol '" + symbol +
                                                    "'");
}

void FormulaSymbols::CheckExpressionCycles() const {
    // Follows expression references from each expression; a path longer than
    // the number of expressions must repeat one.
    const std::size_t n = m_expressions.size();
    for (std::size_t start = 0; start < n; ++start) {
        std::vector<std::size_t> frontier{start};
        for (std::size_t step = 0; step <= n && !frontier.empty(); ++step) {
            std::vector<std::size_t> next;
            for (std::size_t k : frontier)
                for (const std::string& s : m_expressions[k].second->Symbols())
                    for (std::size_t j = 0; j < n; ++j)
                        if (m_expressions[j].first == s) {
                            if (j == start)
                                m_owner.Fail<GenICam::RuntimeException>("expression '" + m_expressions[start].first +
                                                                        "' refers to itself");
                            next.push_back(j);
                        }
            std::sort(next.begin(), next.end());
            next.erase(std::unique(next.begin(), next.end()), next.end());
            frontier.swap(next);
        }
    }
}

FormulaValue FormulaSymbols::Read(Node& node, Property property, const std::string& entry) const {
    const bool floating = node.IsFloatValued();
    switch (property) {
    case Property::Value: return ValueOf(node);
    case Property::Min:
        return floating ? FormulaValue::FromFloat(node.ReadFloatMin()) : FormulaValue::FromInt(node.ReadIntMin());
    case Property::Max:
        return floating ? FormulaValue::FromFloat(node.ReadFloatMax()) : FormulaValue::FromInt(node.ReadIntMax());
    case Property::Inc:
        return floating ? FormulaValue::FromFloat(node.ReadFloatInc()) : FormulaValue::FromInt(node.ReadIntInc());
    case Property::Entry: break;
    }
    EnumEntryNode* e = EntryOf(node, entry);
    if (!e) throw FormulaError("enumeration '" + node.Name() + "' has no entry '" + entry + "'");
    return FormulaValue::FromInt(e->Value());
}

FormulaValue FormulaSymbols::Lookup(const std::string& symbol, const std::string& extraName,
                                    const FormulaValue& extraValue, int depth) const {
    if (!extraName.empty() && symbol == extraName) return extraValue;
    if (const Variable* v = FindVariable(symbol)) return Read(*v->node, v->property, v->entry);
    for (const auto& c : m_constants)
        if (c.first == symbol) return c.second;
    for (const auto& e : m_expressions)
        if (e.first == symbol) return EvaluateAt(*e.second, extraName, extraValue, depth + 1);
    const PropertyOf p = FindProperty(symbol);
    if (!p.variable) throw FormulaError("unknown symbol '" + symbol + "'");
    return Read(*p.variable->node, p.property, p.entry);
}

FormulaValue FormulaSymbols::EvaluateAt(const Formula& formula, const std::string& extraName,
                                        const FormulaValue& extraValue, int depth) const {
    if (depth > kMaxExpressionDepth) throw FormulaError("expressions nest too deeply");
    return formula.Evaluate(
        [&](const std::string& symbol) { return Lookup(Unshadow(symbol), extraName, extraValue, depth); });
}

FormulaValue FormulaSymbols::Evaluate(const Formula& formula, const std::string& extraName,
                                      const FormulaValue& extraValue) const {
    try {
        FormulaValue v = EvaluateAt(formula, extraName, extraValue, 0);
        if (m_mode == Formula::Mode::Integer && v.isFloat)
            v = FormulaValue::FromInt(v.AsInt());
        else if (m_mode == Formula::Mode::Float && !v.isFloat)
            v = FormulaValue::FromFloat(v.AsFloat());
        return v;
    } catch (const FormulaError& e) {
        m_owner.Fail<GenICam::RuntimeException>("formula '" + formula.Text() + "': " + e.what());
    }
}

}  // namespace detail
}  // namespace GenApi
