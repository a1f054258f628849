// The object model the system is written against: TObject, TPersistent,
// TComponent, and Exception as the root of every exception family.
//
// Contracts:
//  - A TComponent frees the components it owns when it is destroyed, in the
//    reverse order of their insertion. An owned component that is deleted
//    first removes itself from its owner.
//  - Events are std::function members named after the event; a component
//    calls one only when it is set, synchronously, with the sender first.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

class TObject {
 public:
  virtual ~TObject() = default;
  // The class name as the system spells it ("TKVX", "TArkvue"), for messages.
  virtual const char* ClassName() const { return "TObject"; }
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

// Every failure the system reports is an Exception carrying its message text.
class Exception : public std::exception {
 public:
  explicit Exception(std::string msg) : message_(std::move(msg)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const { return message_; }
  void SetMessage(std::string msg) { message_ = std::move(msg); }

 private:
  std::string message_;
};

// Conversion and assignment failures.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// Stream failures. EFOpenError and EFCreateError carry the file's name and
// the operating system's reason in their message.
class EStreamError : public Exception {
 public:
  using Exception::Exception;
};
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

class TPersistent : public TObject {
 public:
  const char* ClassName() const override { return "TPersistent"; }
  // Copies Source's published state into this object. The default refuses
  // with EConvertError "Cannot assign a <source> to a <this>".
  virtual void Assign(const TPersistent* Source);
};

enum class TComponentStateFlag : unsigned { csLoading = 1, csDesigning = 2, csDestroying = 4 };

class TComponent : public TPersistent {
 public:
  explicit TComponent(TComponent* AOwner = nullptr);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  const char* ClassName() const override { return "TComponent"; }

  TComponent* Owner() const { return owner_; }
  const std::string& Name() const { return name_; }
  void SetName(const std::string& v) { name_ = v; }
  intptr_t Tag() const { return tag_; }
  void SetTag(intptr_t v) { tag_ = v; }

  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int i) const { return components_.at(static_cast<size_t>(i)); }

  bool IsLoading() const { return state_ & unsigned(TComponentStateFlag::csLoading); }
  bool IsDestroying() const { return state_ & unsigned(TComponentStateFlag::csDestroying); }
  // Brackets property assignments made as if from a stored form: setters may
  // defer their side effects until Loaded() runs.
  void BeginLoading() { state_ |= unsigned(TComponentStateFlag::csLoading); }
  void EndLoading();

 protected:
  // Called once after all stored properties were assigned (EndLoading).
  virtual void Loaded() {}

 private:
  void RemoveComponent(TComponent* c);

  TComponent* owner_ = nullptr;
  std::vector<TComponent*> components_;
  std::string name_;
  intptr_t tag_ = 0;
  unsigned state_ = 0;
};
