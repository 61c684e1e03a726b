#include "platform/design/document_model.h"

#include <utility>

#include "platform/diag/messages.h"

namespace tarnxml {

// An instance or component without a name is read (the name is optional),
// but the import gets an empty Name for it: said once per element.
void WarnOfNamelessItems(const std::string& path, const DesignDocument& parsed) {
  auto instances = [&path](const std::vector<DesignInstance>& list) {
    for (const DesignInstance& instance : list)
      if (instance.name.empty())
        ReportWarning(MessageKind::NoName, path, instance.line,
                      "instance placing '" + instance.reference + "' has no name; the import gets an empty Name");
  };
  instances(parsed.instances);
  for (const DesignComponent& component : parsed.components) {
    if (component.name.empty())
      ReportWarning(MessageKind::NoName, path, component.line,
                    "component '" + component.id + "' has no name; the import gets an empty Name");
    instances(component.instances);
  }
}

void BuildDocumentModel(ProductSession& session, const std::string& path, int64_t modificationTime,
                        DesignDocument& parsed, const std::vector<size_t>& targets, DocumentModel& model) {
  auto fill = [&](ModelReference* ref, DesignItem& item) {
    ref->documentPath = path;
    ref->uuid = item.uuid;
    ref->uuidGiven = item.uuidGiven;
    ref->name = std::move(item.name);
    ref->description = std::move(item.description);
    ref->documentTime = modificationTime;
    ref->knowsDocumentTime = true;
  };
  ModelReference* root = session.NewReference();
  fill(root, parsed.root);
  root->isRoot = true;
  std::vector<ModelReference*> components;
  components.reserve(parsed.components.size());
  for (DesignComponent& src : parsed.components) {
    ModelReference* ref = session.NewReference();
    fill(ref, src);
    ref->componentId = std::move(src.id);
    components.push_back(ref);
  }

  std::vector<Placement> placements;
  placements.reserve(targets.size());
  size_t nextTarget = 0;
  auto place = [&](ModelReference* owner, std::vector<DesignInstance>& instances) {
    owner->instances.reserve(instances.size());
    for (DesignInstance& src : instances) {
      ModelInstance* instance = session.NewInstance();
      instance->uuid = src.uuid;
      instance->name = std::move(src.name);
      instance->description = std::move(src.description);
      instance->line = src.line;
      if (src.component >= 0) {
        instance->target = components[static_cast<size_t>(src.component)];
      } else {
        placements.push_back(Placement{instance, targets[nextTarget++], src.line, std::move(src.reference)});
      }
      owner->instances.push_back(instance);
    }
  };
  place(root, parsed.instances);
  for (size_t i = 0; i < parsed.components.size(); ++i) place(components[i], parsed.components[i].instances);

  model.root = root;
  model.components = std::move(components);
  model.placements = std::move(placements);
}

}  // namespace tarnxml
