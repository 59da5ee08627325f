// What the library registers with ROOT when it is loaded: the classes, their versions and the
// collections among their members, each with a dictionary.

#include "MdCommon/CommonMdEvent.h"

#include <TClass.h>
#include <TVirtualCollectionProxy.h>

#include <gtest/gtest.h>

#include <typeinfo>

namespace {

TEST(Registration, EveryClassHasADictionary)
{
   const char* const classes[] = {"md::RawSample", "md::Signal",  "md::Pos",     "md::Trace<char>", "md::Channel",
                                  "md::Module",    "md::Counter", "md::Trigger", "md::Event"};
   for (const char* name : classes) {
      TClass* cl = TClass::GetClass(name);
      // Stops the test here, because the next checks use the pointer. A class can be known to ROOT
      // without a dictionary, so a non-null result alone is not enough.
      ASSERT_NE(cl, nullptr) << name;
      EXPECT_TRUE(cl->HasDictionary()) << name;
      EXPECT_STREQ(cl->GetName(), name);
   }
}

TEST(Registration, EveryMemberCollectionHasADictionaryAndAProxy)
{
   // Spelled the way ROOT normalises type names, without std:: and with a blank between closing
   // brackets.
   const char* const collections[] = {"vector<md::RawSample*>",
                                      "vector<md::Channel*>",
                                      "vector<md::Module*>",
                                      "vector<md::Counter*>",
                                      "vector<pair<unsigned int,md::Trace<char> > >",
                                      "vector<char>",
                                      "vector<unsigned short>"};
   for (const char* name : collections) {
      TClass* cl = TClass::GetClass(name);
      ASSERT_NE(cl, nullptr) << name;
      EXPECT_TRUE(cl->HasDictionary()) << name;
      // The proxy is what ROOT uses to reach the elements of a collection without knowing its type
      // at compile time.
      EXPECT_NE(cl->GetCollectionProxy(), nullptr) << name;
   }
}

// ROOT stores the version with the written data to choose the matching member layout on reading. A
// class version raised in the model has to be raised here as well.
TEST(Registration, ClassVersions)
{
   EXPECT_EQ(md::Event::Class_Version(), 4);
   EXPECT_EQ(md::Trigger::Class_Version(), 4);
   EXPECT_EQ(md::Counter::Class_Version(), 4);
   EXPECT_EQ(md::Module::Class_Version(), 2);
   EXPECT_EQ(md::Channel::Class_Version(), 1);
   EXPECT_EQ(md::Signal::Class_Version(), 1);
   EXPECT_EQ(md::RawSample::Class_Version(), 1);
   // Asks the registered description rather than the compiled constant; the two must agree.
   EXPECT_EQ(TClass::GetClass("md::Event")->GetClassVersion(), 4);
   EXPECT_EQ(md::Event::Class(), TClass::GetClass("md::Event"));
}

TEST(Registration, ObjectsAreIdentifiedAsTheirOwnClass)
{
   md::Event event;
   // Through the base reference the answers come from virtual calls, so TObject's own would show
   // if the class did not override them.
   const TObject& asEvent = event;
   EXPECT_STREQ(asEvent.ClassName(), "md::Event");
   EXPECT_EQ(asEvent.IsA(), md::Event::Class());
   // Without a ClassDef of its own a trace is found through its run-time type.
   md::Trace<char> trace;
   const TObject& asTrace = trace;
   // Applied to a reference to a polymorphic type, typeid gives the type of the object itself,
   // here md::Trace<char> and not TObject.
   TClass* traceClass = TClass::GetClass(typeid(asTrace));
   ASSERT_NE(traceClass, nullptr);
   EXPECT_STREQ(traceClass->GetName(), "md::Trace<char>");
}

} // namespace
