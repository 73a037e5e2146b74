#pragma once
// The symbols of a swiss-knife or converter node: <pVariable> nodes,
// <Constant> values and <Expression> sub-formulas, plus the caller's own names
// (FROM and TO of converters).
//
// A variable reads a property of its node as its name says: a Name ending in
// ".Min", ".Max", ".Inc" or ".Value" reads that property, ".Visibility",
// ".AccessMode" and ".CachingMode" the node's visibility, access mode and
// caching mode as numbers (Beginner 0 .. Invisible 3; NI 0, NA 1, WO 2, RO 3,
// RW 4; NoCache 0, WriteThrough 1, WriteAround 2), ".Entry.<Symbolic>" the
// value of that entry of an enumeration; any other name reads the value. A
// formula may also add such a suffix to a variable's name ("G.Max" for the
// variable G), or the bare symbolic name of an entry ("M.Slow"). The three
// node properties may name a node of any kind.

#include "Formula.h"
#include "Internal/Node.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace GenApi {
namespace detail {

class FormulaSymbols {
public:
    FormulaSymbols(Node& owner, Formula::Mode mode) : m_owner(owner), m_mode(mode) {}

    // Reads the symbols from the owner's properties, or from an element
    // embedded in the owner (an address formula of a register).
    void Parse(const XmlElement* scope = nullptr);
    void Resolve();
    // Refuses formulas that call floating-point functions (an IntSwissKnife's);
    // set before Parse.
    void RefuseFloatingFunctions() { m_refuseFloating = true; }
    // Parses a formula of the node; a syntax error names the node.
    std::unique_ptr<Formula> Compile(const std::string& text, const char* property) const;
    // Checks that every symbol of the formula can be resolved.
    void Check(const Formula& formula, const std::vector<std::string>& extraNames) const;
    // The access the variables' values allow: NI when a variable whose
    // value the formula reads is not implemented, NA when one cannot be
    // read, RO otherwise.
    EAccessMode VariablesAccess() const;
    // Evaluates a formula; evaluation errors name the node (a division by
    // zero is a LogicalErrorException, other errors RuntimeException).
    FormulaValue Evaluate(const Formula& formula, const std::string& extraName = std::string(),
                          const FormulaValue& extraValue = FormulaValue()) const;

private:
    enum class Property { Value, Min, Max, Inc, Entry, Visibility, AccessMode, CachingMode };

    struct Variable {
        std::string name;
        std::string nodeName;
        Node* node = nullptr;
        Property property = Property::Value;
        std::string entry;
    };

    // A symbol that names a variable's property: the variable and what to read.
    struct PropertyOf {
        const Variable* variable = nullptr;
        Property property = Property::Value;
        std::string entry;
    };

    std::vector<const XmlElement*> Elements(const char* name) const;
    PropertyOf FindProperty(const std::string& symbol) const;
    FormulaValue Read(Node& node, Property property, const std::string& entry) const;
    bool Defines(const std::string& name) const;
    // The names of this node's symbols that spell a built-in constant.
    std::vector<std::string> NamesSpeltAsConstants() const;
    static Property PropertyOfSuffix(const std::string& suffix);  // Entry when no property
    static bool IsNodeProperty(Property property);
    std::string ShadowConstants(const std::string& text) const;
    bool Known(const std::string& symbol, const std::vector<std::string>& extraNames) const;
    FormulaValue Lookup(const std::string& symbol, const std::string& extraName, const FormulaValue& extraValue,
                        int depth) const;
    const Variable* FindVariable(const std::string& name) const;
    FormulaValue EvaluateAt(const Formula& formula, const std::string& extraName, const FormulaValue& extraValue,
                            int depth) const;
    void CheckExpressionCycles() const;

    Node& m_owner;
    const XmlElement* m_scope = nullptr;
    Formula::Mode m_mode;
    bool m_refuseFloating = false;
    std::vector<Variable> m_variables;
    std::vector<std::pair<std::string, FormulaValue>> m_constants;
    std::vector<std::pair<std::string, std::unique_ptr<Formula>>> m_expressions;
};

}  // namespace detail
}  // namespace GenApi
