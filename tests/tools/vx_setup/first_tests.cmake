# Read by CTest after the setup program's tests are listed: the one that runs
# the whole chain runs first (the highest cost runs first).
set_tests_properties(ReplicationProgram.Step17OfASilentRunInstallsReplicationVersion1 PROPERTIES COST 900)
