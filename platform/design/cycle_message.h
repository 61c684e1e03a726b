// The one message for a product structure that reaches itself through its
// instances. The finder, the builder's root filter and its node walk each find
// cycles on their own walk; all of them say it with these words, so that a
// user reads the same thing whichever step met the cycle.
#ifndef TARNXML_PLATFORM_DESIGN_CYCLE_MESSAGE_H
#define TARNXML_PLATFORM_DESIGN_CYCLE_MESSAGE_H

#include <string>
#include <vector>

#include "platform/design/MORProductStructure.h"

namespace tarnxml {

// One reference on the cycle and the instance inside it that places the next
// reference of the cycle.
struct CycleStep {
  std::string reference;  // the reference as DescribeReference names it
  std::string instance;   // the placing instance's name; empty when it has none
  std::string file;       // the design document that holds that instance
  int line = 0;           // the instance's line there, from 1; 0 when not known
};

// How messages name a reference: its document path, and for a component
// (not the root reference of its document) its name.
std::string DescribeReference(const std::string& documentPath, bool isRoot, const std::string& name);

// The same, asked of a reference through its interface; a query that fails
// leaves its part out ("(unknown document)" for the path).
std::string DescribeReference(MORIPrdASMReference* reference);

// The step of a cycle at `holder`, whose `instance` places the next
// reference, asked through the interfaces.
CycleStep StepThrough(MORIPrdASMReference* holder, MORIPrdASMInstance* instance);

// "the product structure reaches itself through its instances: A -> B -> A
// (instance 'B.1' at A:3, instance 'A.1' at B:7)": the references of the
// cycle in order, back to the first, then the instances that close it. The
// last step's instance places the first step's reference.
std::string CycleMessage(const std::vector<CycleStep>& steps);

}  // namespace tarnxml

#endif
