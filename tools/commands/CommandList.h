// mdevent's subcommands, in the order its help lists them: one line per command, MDEVENT_COMMAND(Name)
// for the factory `std::unique_ptr<Command> MakeNameCommand()` that tools/commands/NameCommand.cc
// defines (see Command.h). This file is included where the list is needed, with MDEVENT_COMMAND defined.
MDEVENT_COMMAND(Ls)
MDEVENT_COMMAND(Dump)
MDEVENT_COMMAND(Merge)
MDEVENT_COMMAND(Check)
MDEVENT_COMMAND(Convert)
MDEVENT_COMMAND(Draw)
