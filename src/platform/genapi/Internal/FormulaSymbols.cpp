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
}  // namespace

void FormulaSymbols::Parse() {
    for (const XmlElement* e : m_owner.Props("pVariable")) {
        const std::string* name = e->Attribute("Name");
        if (!name || name->empty()) m_owner.Fail<GenICam::RuntimeException>("<pVariable> without a Name attribute");
        m_variables.push_back({*name, e->TrimmedText(), nullptr});
    }
    for (const XmlElement* e : m_owner.Props("Constant")) {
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
    for (const XmlElement* e : m_owner.Props("Expression")) {
        const std::string* name = e->Attribute("Name");
        if (!name || name->empty()) m_owner.Fail<GenICam::RuntimeException>("<Expression> without a Name attribute");
        m_expressions.emplace_back(*name, Compile(e->TrimmedText(), "Expression"));
    }
}

void FormulaSymbols::Resolve() {
    for (Variable& v : m_variables) v.node = m_owner.LinkNumeric(v.nodeName, "pVariable");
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
    for (const Variable& v : m_variables)
        if (!IsReadable(v.node->Access())) return false;
    return true;
}

const FormulaSymbols::Variable* FormulaSymbols::FindVariable(const std::string& name) const {
    for (const Variable& v : m_variables)
        if (v.name == name) return &v;
    return nullptr;
}

bool FormulaSymbols::Known(const std::string& symbol, const std::vector<std::string>& extraNames) const {
    if (std::find(extraNames.begin(), extraNames.end(), symbol) != extraNames.end() || FindVariable(symbol))
        return true;
    for (const auto& c : m_constants)
        if (c.first == symbol) return true;
    for (const auto& e : m_expressions)
        if (e.first == symbol) return true;
    const auto dot = symbol.rfind('.');
    if (dot == std::string::npos) return false;
    const Variable* base = FindVariable(symbol.substr(0, dot));
    if (!base) return false;
    const std::string suffix = symbol.substr(dot + 1);
    if (suffix == "Value" || suffix == "Min" || suffix == "Max" || suffix == "Inc") return true;
    auto* enumeration = dynamic_cast<EnumerationNode*>(base->node);
    return enumeration && enumeration->GetEntryByName(suffix) != nullptr;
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

FormulaValue FormulaSymbols::Lookup(const std::string& symbol, const std::string& extraName,
                                    const FormulaValue& extraValue, int depth) const {
    if (!extraName.empty() && symbol == extraName) return extraValue;
    if (const Variable* v = FindVariable(symbol)) return ValueOf(*v->node);
    for (const auto& c : m_constants)
        if (c.first == symbol) return c.second;
    for (const auto& e : m_expressions)
        if (e.first == symbol) return EvaluateAt(*e.second, extraName, extraValue, depth + 1);
    const auto dot = symbol.rfind('.');
    const Variable* base = dot == std::string::npos ? nullptr : FindVariable(symbol.substr(0, dot));
    if (!base) throw FormulaError("unknown symbol '" + symbol + "'");
    Node& node = *base->node;
    const std::string suffix = symbol.substr(dot + 1);
    if (suffix == "Value") return ValueOf(node);
    if (suffix == "Min")
        return node.IsFloatValued() ? FormulaValue::FromFloat(node.ReadFloatMin())
                                    : FormulaValue::FromInt(node.ReadIntMin());
    if (suffix == "Max")
        return node.IsFloatValued() ? FormulaValue::FromFloat(node.ReadFloatMax())
                                    : FormulaValue::FromInt(node.ReadIntMax());
    if (suffix == "Inc") return FormulaValue::FromInt(node.IsFloatValued() ? 0 : node.ReadIntInc());
    if (auto* enumeration = dynamic_cast<EnumerationNode*>(&node))
        if (IEnumEntry* entry = enumeration->GetEntryByName(suffix))
            return FormulaValue::FromInt(static_cast<EnumEntryNode*>(entry)->Value());
    throw FormulaError("unknown symbol '" + symbol + "'");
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
