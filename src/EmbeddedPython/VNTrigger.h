#pragma once

// What triggered a scripted step, as scripts see it ("vntrigger"): the
// read-only properties ID (the trigger's id) and value (the value the step
// was performed with).

#include <json/json.h>

#include <boost/python/object.hpp>

#include "parameters/SequenceStep.h"

class VNTrigger {
public:
    VNTrigger(boost::python::object id, boost::python::object value) : m_id(std::move(id)), m_value(std::move(value)) {}
    boost::python::object ID() const { return m_id; }
    boost::python::object Value() const { return m_value; }

private:
    boost::python::object m_id;
    boost::python::object m_value;
};

// The id object of a step by its trigger kind: an int for a numeric id (kind
// 1), the text as str (kind 2), None otherwise or when the id is not of its
// kind's type.
boost::python::object TriggerIdOf(SequenceStep::TriggerType kind, const Json::Value& id);

// The Python value of a JSON value: None for null, arrays and objects; an
// int for integers; a float for reals; a str (UTF-8, invalid bytes replaced)
// for strings; a bool for booleans.
boost::python::object TriggerValueOf(const Json::Value& value);
