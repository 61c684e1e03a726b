// The interface ids of the product-structure model and the finder.
#include "platform/design/MORProductStructure.h"

const MORIID IID_MORIPrdASMReference = {"MORIPrdASMReference"};
const MORIID IID_MORIPrdASMInstance = {"MORIPrdASMInstance"};
const MORIID IID_MORIDocDocLinksFinder = {"MORIDocDocLinksFinder"};
