#ifndef MD_COMMON_MD_COUNTER_H
#define MD_COMMON_MD_COUNTER_H

// The trailing comments of the data members below are stored by ROOT as the member titles in every
// file's class descriptions: they are part of the file format and stay as they are.

// Sibling headers are included behind their own guards: the dictionary carries the text of every model
// header, in this order, and ROOT's interpreter must not look for the files when they are not installed.
#ifndef MD_COMMON_MD_MODULE_H
#include "CommonMdModule.h"
#endif

#include <cstddef>
#include <vector>

namespace md {

/// One counter taking part in an event: a station with its scintillator modules.
///
/// The counter owns its modules: every element of the module list is a heap object that the counter
/// alone deletes (on erase, clear, assignment and destruction).
class Counter : public TObject {
public:
   typedef std::vector<Module*> ModuleList;
   typedef ModuleList::iterator Iterator;
   typedef ModuleList::const_iterator ConstIterator;

   Counter();
   explicit Counter(ID id);
   Counter(const Counter& counter);
   /// Deep copy of the modules and values; the target keeps its own TObject state.
   Counter& operator=(const Counter& counter);
   virtual ~Counter();

   /// Appends a new module and returns it. The pointer (and any pointer to a module of this counter,
   /// from GetModule or the iterators) stays valid until the counter erases or clears that module, is
   /// assigned to, or is destroyed; adding modules keeps it valid but invalidates the iterators.
   Module* MakeModule(ID id);
   /// Appends a deep copy; the caller keeps its own module.
   void AddModule(const Module& module);
   /// The first module in list order with that identifier, or null.
   Module* GetModule(ID id);
   /// The same as GetModule: a pointer, not a truth value.
   Module* HasModule(ID id) { return GetModule(id); }
   Iterator ModulesBegin() { return fModList.begin(); }
   Iterator ModulesEnd() { return fModList.end(); }
   ConstIterator ModulesBegin() const { return fModList.begin(); }
   ConstIterator ModulesEnd() const { return fModList.end(); }
   /// The modules again, for range-for: `for (md::Module* module : counter)`.
   Iterator begin() { return fModList.begin(); }
   Iterator end() { return fModList.end(); }
   ConstIterator begin() const { return fModList.begin(); }
   ConstIterator end() const { return fModList.end(); }
   void ClearModules();
   void EraseModule(Iterator sPos);
   void EraseModules(Iterator sStart, Iterator sEnd);
   size_t ModulesSize() { return fModList.size(); }
   /// The number of modules, not a bool.
   size_t HasModules() { return fModList.size(); }

   void SetId(ID id) { fId = id; }
   ID GetId() const { return fId; }
   void SetT3Delay(unsigned int d) { fT3Delay = d; }
   unsigned int GetT3Delay() const { return fT3Delay; }
   void SetOffset(char offset) { fOffset = offset; }
   char GetOffset() const { return fOffset; }
   void SetWindow(unsigned char window) { fWindow = window; }
   unsigned char GetWindow() const { return fWindow; }
   void SetActiveArea(double a) { fActiveArea = a; }
   double GetActiveArea() { return fActiveArea; } // /< Get horizontal counter area
   void SetReconstructedMuons(unsigned int n) { fReconstructedMuons = n; }
   unsigned int GetReconstructedMuons() { return fReconstructedMuons; } // /< Get reconstructed muons
   void SetCorrectedMuons(unsigned int n) { fCorrectedMuons = n; }
   unsigned int GetCorrectedMuons() { return fCorrectedMuons; }

private:
   void DeleteModules();

   ModuleList fModList;   // /< Collection of modules (Module objects)
   ID fId;                // /< Counter Id
   unsigned int fT3Delay; // /< Delay of T3 at station with retrieved T1 (if found)
   char fOffset;
   unsigned char fWindow;
   double fActiveArea;
   unsigned int fReconstructedMuons; // /< reconstructed muons
   unsigned int fCorrectedMuons;     // /< muons corrected by pile-up

   ClassDef(Counter, 4) // Counter structure
};

} // namespace md

#endif
