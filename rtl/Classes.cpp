/*
 * Keeps the ownership tree of components, which join their owner's list on construction and are
 * deleted with it, and supplies the refusing default for assignment.
 */
#include "rtl/Classes.h"

#include <algorithm>

void TPersistent::Assign(const TPersistent* Source) {
  std::string from = Source ? Source->ClassName() : "nil";
  throw EConvertError("Cannot assign a " + from + " to a " + ClassName());
}

TComponent::TComponent(TComponent* AOwner) : owner_(AOwner) {
  if (owner_) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
  state_ |= unsigned(TComponentStateFlag::csDestroying);
  while (!components_.empty()) {
    TComponent* c = components_.back();
    components_.pop_back();
    // The child is already off the list; clearing its owner keeps its destructor from calling
    // RemoveComponent on this object.
    c->owner_ = nullptr;
    delete c;
  }
  if (owner_) owner_->RemoveComponent(this);
}

void TComponent::EndLoading() {
  state_ &= ~unsigned(TComponentStateFlag::csLoading);
  Loaded();
}

void TComponent::RemoveComponent(TComponent* c) {
  auto it = std::find(components_.begin(), components_.end(), c);
  if (it != components_.end()) components_.erase(it);
}
