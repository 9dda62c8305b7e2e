// An exported polymorphic class with no data, kept for the host's sake:
// nothing in the module creates, derives from or calls it.
#pragma once

namespace qel::effect {

class __attribute__((visibility("default"))) RQSession {
 public:
  RQSession(const RQSession&);
  RQSession& operator=(const RQSession&);
  virtual ~RQSession();

  virtual void Operation1() = 0;
  virtual void Operation2() = 0;
  virtual void Operation3() = 0;
  virtual void Operation4() = 0;
  virtual void Operation5() = 0;
  virtual void Operation6() = 0;
  virtual void Operation7() = 0;

 protected:
  RQSession();
};

}  // namespace qel::effect
