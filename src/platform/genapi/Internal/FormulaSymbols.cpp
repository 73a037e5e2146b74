/*
 * Gives the names in a node's formulas their values. Parse collects variables, constants and
 * compiled expressions from the XML, and Resolve then links the variables to nodes and checks the
 * expressions; Check, VariablesAccess and Evaluate rely on those links. During evaluation the
 * formula calls back into Lookup for a symbol, which reads a node, returns a constant or evaluates
 * an expression through EvaluateAt, so the recursion carries a depth. Names that spell a built-in
 * constant pass through the parser under a prefix, which is removed before they are looked up.
 */
#include "Internal/FormulaSymbols.h"

#include "Internal/EnumEntryNode.h"
#include "Internal/EnumerationNode.h"
#include "Internal/NumberText.h"

#include <algorithm>
#include <cctype>

namespace GenApi {
namespace detail {

namespace {
// The node's own formula runs at depth 0 and an expression it names at depth 1; depth 65 is
// refused, which bounds the recursion between Lookup and EvaluateAt.
constexpr int kMaxExpressionDepth = 64;
// A name of the node that equals a built-in constant (E, PI) is renamed in
// the formula text, so that the node's own definition wins.
const char kShadowPrefix[] = "__node_";

// The dot counts as part of a name, so a search for the name E does not match inside E.Max. The
// cast is needed because isalnum is undefined for negative char values.
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }

std::string Unshadow(const std::string& symbol) {
    const std::string prefix = kShadowPrefix;
    return symbol.compare(0, prefix.size(), prefix) == 0 ? symbol.substr(prefix.size()) : symbol;
}

FormulaValue ValueOf(Node& node) {
    if (node.IsFloatValued()) return FormulaValue::FromFloat(node.ReadFloat(false, false));
    return FormulaValue::FromInt(node.ReadInt(false, false));
}

const char kEntryInfix[] = ".Entry.";

// Null covers both a node that is no enumeration and an enumeration without that entry.
EnumEntryNode* EntryOf(Node& node, const std::string& symbolic) {
    auto* enumeration = dynamic_cast<EnumerationNode*>(&node);
    return enumeration ? static_cast<EnumEntryNode*>(enumeration->GetEntryByName(symbolic)) : nullptr;
}

// The constant ("E", "PI") that a name spells in any letter case, or null.
const char* ConstantSpelt(const std::string& name) {
    for (const char* constant : {"E", "PI"}) {
        const std::size_t n = std::char_traits<char>::length(constant);
        if (name.size() != n) continue;
        bool same = true;
        for (std::size_t k = 0; k < n; ++k)
            same = same && std::toupper(static_cast<unsigned char>(name[k])) == constant[k];
        if (same) return constant;
    }
    return nullptr;
}
}  // namespace

// Matching is case-sensitive. The result Entry stands for a suffix that is no property, so callers
// test for it before they use the result.
FormulaSymbols::Property FormulaSymbols::PropertyOfSuffix(const std::string& suffix) {
    static const std::pair<const char*, Property> kSuffixes[] = {{"Value", Property::Value},
                                                                 {"Min", Property::Min},
                                                                 {"Max", Property::Max},
                                                                 {"Inc", Property::Inc},
                                                                 {"Visibility", Property::Visibility},
                                                                 {"AccessMode", Property::AccessMode},
                                                                 {"CachingMode", Property::CachingMode}};
    for (const auto& s : kSuffixes)
        if (suffix == s.first) return s.second;
    return Property::Entry;
}

// These describe the node itself and not its value, so Resolve links such variables without asking
// for a numeric node.
bool FormulaSymbols::IsNodeProperty(Property property) {
    return property == Property::Visibility || property == Property::AccessMode || property == Property::CachingMode;
}

std::vector<const XmlElement*> FormulaSymbols::Elements(const char* name) const {
    if (!m_scope) return m_owner.Props(name);
    std::vector<const XmlElement*> out;
    for (const auto& c : m_scope->children)
        if (c->name == name) out.push_back(c);
    return out;
}

void FormulaSymbols::Parse(const XmlElement* scope) {
    m_scope = scope;
    for (const XmlElement* e : Elements("pVariable")) {
        const std::string_view* name = e->Attribute("Name");
        if (!name || name->empty()) m_owner.Fail<GenICam::RuntimeException>("<pVariable> without a Name attribute");
        Variable v;
        v.name = *name;
        v.nodeName = e->TrimmedText();
        const std::size_t entry = name->find(kEntryInfix);
        const std::size_t dot = name->rfind('.');
        // The name must have something before the infix. sizeof counts the terminating null, hence
        // the -1: in "M.Entry.Slow" the infix starts at 1, so the entry begins at 1 + 8 - 1 = 8
        // and is "Slow".
        if (entry != std::string::npos && entry > 0) {
            v.property = Property::Entry;
            v.entry = name->substr(entry + sizeof kEntryInfix - 1);
        } else if (dot != std::string::npos && dot > 0) {
            const Property property = PropertyOfSuffix(std::string(name->substr(dot + 1)));
            // An unknown suffix leaves the default, so a variable named "Gain.Raw" reads its
            // node's value.
            if (property != Property::Entry) v.property = property;
        }
        m_variables.push_back(std::move(v));
    }
    for (const XmlElement* e : Elements("Constant")) {
        const std::string_view* name = e->Attribute("Name");
        if (!name || name->empty()) m_owner.Fail<GenICam::RuntimeException>("<Constant> without a Name attribute");
        int64_t i = 0;
        double f = 0;
        // The integer parse comes first so that whole numbers keep their full 64 bits; a text it
        // rejects is tried as a double.
        if (ParseInt64(e->TrimmedText(), i))
            m_constants.emplace_back(*name, FormulaValue::FromInt(i));
        else if (ParseDouble(e->TrimmedText(), f))
            m_constants.emplace_back(*name, FormulaValue::FromFloat(f));
        else
            m_owner.Fail<GenICam::RuntimeException>("<Constant> '" + std::string(*name) + "' holds no number");
    }
    // Expressions come after variables and constants because Compile rewrites names against the
    // symbols collected so far. Their own symbols are not checked until Resolve, when the whole
    // set is known.
    for (const XmlElement* e : Elements("Expression")) {
        const std::string_view* name = e->Attribute("Name");
        if (!name || name->empty()) m_owner.Fail<GenICam::RuntimeException>("<Expression> without a Name attribute");
        m_expressions.emplace_back(*name, Compile(e->TrimmedText(), "Expression"));
    }
}

void FormulaSymbols::Resolve() {
    for (Variable& v : m_variables) {
        // node is null until this loop has set it, and FindProperty dereferences it, so the
        // variables are linked before the expressions are checked.
        v.node = IsNodeProperty(v.property) ? m_owner.Link(v.nodeName, "pVariable")
                                            : m_owner.LinkNumeric(v.nodeName, "pVariable");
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

std::vector<std::string> FormulaSymbols::NamesSpeltAsConstants() const {
    std::vector<std::string> names;
    auto add = [&](const std::string& name) {
        // The spelling found in the XML is kept, such as "Pi", since ShadowConstants searches for
        // exactly that spelling.
        if (ConstantSpelt(name) && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    };
    for (const Variable& v : m_variables) add(v.name);
    for (const auto& c : m_constants) add(c.first);
    for (const auto& e : m_expressions) add(e.first);
    return names;
}

std::string FormulaSymbols::ShadowConstants(const std::string& text) const {
    std::string out = text;
    for (const std::string& name : NamesSpeltAsConstants()) {
        std::string rewritten;
        for (std::size_t i = 0; i < out.size();) {
            // With the name E, "E*2+E1+1E5" becomes "__node_E*2+E1+1E5": E1 goes on with a name
            // character, and the E of 1E5 follows one. The prefix itself ends in a name character,
            // so a later pass does not rewrite a name twice.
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
    std::unique_ptr<Formula> formula;
    try {
        formula = std::make_unique<Formula>(ShadowConstants(text), m_mode);
    } catch (const FormulaError& e) {
        m_owner.Fail<GenICam::RuntimeException>(std::string("<") + property + "> '" + text + "': " + e.what());
    }
    if (m_refuseFloating && !formula->FloatingFunction().empty())
        m_owner.Fail<GenICam::RuntimeException>(std::string("<") + property + "> '" + text +
                                                "': " + formula->FloatingFunction() +
                                                " is a floating-point function, which an integer formula cannot use");
    return formula;
}

EAccessMode FormulaSymbols::VariablesAccess() const {
    // Limits, entries and the node's own properties are known without
    // reading the node.
    EAccessMode access = RO;
    for (const Variable& v : m_variables) {
        if (v.property != Property::Value) continue;
        const EAccessMode mode = v.node->Access();
        // NI outranks NA, so it ends the search at once, while an unreadable variable is just
        // noted: NA followed by NI still gives NI. With no value variables the result is RO.
        if (mode == NI) return NI;
        if (!IsReadable(mode)) access = NA;
    }
    return access;
}

// Names must match exactly, and the first of several equal names wins. The pointer refers into
// m_variables, so it holds as long as that vector does not grow.
const FormulaSymbols::Variable* FormulaSymbols::FindVariable(const std::string& name) const {
    for (const Variable& v : m_variables)
        if (v.name == name) return &v;
    return nullptr;
}

// Splits a symbol into a variable and what to read from it; a null variable in the result means no
// match. "M.Entry.Slow" is tried as an explicit entry first; otherwise the text after the last dot
// is taken as a property ("G.Max") or else as an entry ("M.Slow"). A property name wins, so an
// entry called Max needs the ".Entry." form.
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
    // The attempt above may have left an entry behind.
    found.entry.clear();
    found.property = PropertyOfSuffix(suffix);
    if (found.property != Property::Entry) return found;
    if (!EntryOf(*found.variable->node, suffix)) return PropertyOf();
    found.entry = suffix;
    return found;
}

// Has to mirror Lookup: a kind of symbol accepted here but not resolved there would pass Check and
// then fail during evaluation.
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
        // The frontier holds the expressions reached after step references. If A uses B and B uses
        // A, the start A gives {B}, and B then names the start, which is the error. If A uses B,
        // and B and C use each other, the walk from A ends at the step limit and the one from B
        // reports the loop.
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
            // Merging duplicates keeps the frontier at n entries or fewer; without it, expressions
            // that share references could multiply it at each step.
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
    case Property::Visibility: return FormulaValue::FromInt(node.GetVisibility());
    case Property::AccessMode: return FormulaValue::FromInt(node.Access());
    case Property::CachingMode: return FormulaValue::FromInt(node.CachingMode());
    case Property::Entry: break;
    }
    EnumEntryNode* e = EntryOf(node, entry);
    if (!e) throw FormulaError("enumeration '" + node.Name() + "' has no entry '" + entry + "'");
    return FormulaValue::FromInt(e->Value());
}

// The order decides which definition wins: the caller's name, then variables, constants,
// expressions and last a variable name with a suffix. An empty extraName means there is none.
FormulaValue FormulaSymbols::Lookup(const std::string& symbol, const std::string& extraName,
                                    const FormulaValue& extraValue, int depth) const {
    if (!extraName.empty() && symbol == extraName) return extraValue;
    if (const Variable* v = FindVariable(symbol)) return Read(*v->node, v->property, v->entry);
    for (const auto& c : m_constants)
        if (c.first == symbol) return c.second;
    // An expression is evaluated anew each time it is looked up, with the caller's name still
    // visible inside it and the depth raised by one.
    for (const auto& e : m_expressions)
        if (e.first == symbol) return EvaluateAt(*e.second, extraName, extraValue, depth + 1);
    const PropertyOf p = FindProperty(symbol);
    if (!p.variable) throw FormulaError("unknown symbol '" + symbol + "'");
    // What to read comes from the symbol's suffix here, not from the property in the variable's
    // own definition.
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
        // Program::Run leaves floating values as they are in Integer mode, so a formula can end in
        // a double; the result is brought to the type of the mode here.
        if (m_mode == Formula::Mode::Integer && v.isFloat)
            v = FormulaValue::FromInt(v.AsInt());
        else if (m_mode == Formula::Mode::Float && !v.isFloat)
            v = FormulaValue::FromFloat(v.AsFloat());
        return v;
    } catch (const FormulaDivisionByZero& e) {
        m_owner.Fail<GenICam::LogicalErrorException>("formula '" + formula.Text() + "': " + e.what());
    } catch (const FormulaError& e) {
        m_owner.Fail<GenICam::RuntimeException>("formula '" + formula.Text() + "': " + e.what());
    }
}

}  // namespace detail
}  // namespace GenApi
