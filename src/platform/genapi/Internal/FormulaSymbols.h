#pragma once
// The symbols of a swiss-knife or converter node: <pVariable> nodes,
// <Constant> values and <Expression> sub-formulas, plus the caller's own names
// (FROM and TO of converters). Symbols may carry a dotted suffix: ".Value",
// ".Min", ".Max", ".Inc" of a variable, or the symbolic name of an entry of an
// enumeration variable.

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

    void Parse();
    void Resolve();
    // Parses a formula of the node; a syntax error names the node.
    std::unique_ptr<Formula> Compile(const std::string& text, const char* property) const;
    // Checks that every symbol of the formula can be resolved.
    void Check(const Formula& formula, const std::vector<std::string>& extraNames) const;
    // True when every variable can be read now.
    bool VariablesReadable() const;
    // Evaluates a formula; evaluation errors name the node.
    FormulaValue Evaluate(const Formula& formula, const std::string& extraName = std::string(),
                          const FormulaValue& extraValue = FormulaValue()) const;

private:
    struct Variable {
        std::string name;
        std::string nodeName;
        Node* node = nullptr;
    };

    bool Defines(const std::string& name) const;
    std::string ShadowConstants(const std::string& text) const;
    bool Known(const std::string& symbol, const std::vector<std::string>& extraNames) const;
    FormulaValue Lookup(const std::string& symbol, const std::string& extraName, const FormulaValue& extraValue,
                        int depth) const;
    const Variable* FindVariable(const std::string& name) const;
    FormulaValue EvaluateAt(const Formula& formula, const std::string& extraName, const FormulaValue& extraValue,
                            int depth) const;
    void CheckExpressionCycles() const;

    Node& m_owner;
    Formula::Mode m_mode;
    std::vector<Variable> m_variables;
    std::vector<std::pair<std::string, FormulaValue>> m_constants;
    std::vector<std::pair<std::string, std::unique_ptr<Formula>>> m_expressions;
};

}  // namespace detail
}  // namespace GenApi
