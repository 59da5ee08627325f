// Selection for ROOT's dictionary generator: every class of the event tree with member-wise streaming
// (the `+`), and the collections among their members.
// The pragmas are read by ROOT's dictionary generator, in ROOT's own syntax.
// clang-format off
#ifdef __CLING__

#pragma link off all globals;
#pragma link off all classes;
#pragma link off all functions;

#pragma link C++ namespace md;

#pragma link C++ class md::RawSample+;
#pragma link C++ class md::Signal+;
#pragma link C++ class md::Pos+;
#pragma link C++ class md::Trace<char>+;
#pragma link C++ class md::Channel+;
#pragma link C++ class md::Module+;
#pragma link C++ class md::Counter+;
#pragma link C++ class md::Trigger+;
#pragma link C++ class md::Event+;

#pragma link C++ enum md::Trigger::TriggerType;
#pragma link C++ enum md::Trigger::OccLevel;

#pragma link C++ class vector<md::RawSample*>;
#pragma link C++ class vector<md::Channel*>;
#pragma link C++ class vector<md::Module*>;
#pragma link C++ class vector<md::Counter*>;
#pragma link C++ class vector<pair<unsigned int,md::Trace<char> > >;
#pragma link C++ class vector<char>;
#pragma link C++ class vector<unsigned short>;

#endif
