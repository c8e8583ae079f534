#pragma once
// A test's stand-in for one set of the model's parts.
//
// The model calls its parts directly: a set of parts (the day's modules, the
// driver's parts, the run job's parts, ...) is a class whose virtual members
// make the real calls, so go-to-definition lands on the code that runs. Each
// such class has
//
//   static inline Parts* in_use = nullptr;   // nullptr: the program's own set
//
// and the model reaches it through the class's accessor, which returns
// `in_use_or(own)`: `*in_use` when a test has put a stand-in in place and the
// program's own set otherwise. A test derives from the class, overrides the members it wants to
// see or replace (the base still makes the real call), and puts the object in
// place with `stand_in`, which restores the earlier set when it ends: no test
// can leave its replacement behind for the next one.
template <class Parts>
class stand_in {
 public:
  explicit stand_in(Parts& replacement) : earlier_(Parts::in_use) { Parts::in_use = &replacement; }
  ~stand_in() { Parts::in_use = earlier_; }
  stand_in(const stand_in&) = delete;
  stand_in& operator=(const stand_in&) = delete;

 private:
  Parts* earlier_;
};

// The set the model calls: a test's stand-in while one is in place, else the
// program's own `own`.
template <class Parts>
Parts& in_use_or(Parts& own) {
  return Parts::in_use ? *Parts::in_use : own;
}
