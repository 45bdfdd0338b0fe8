# Read by CTest after the step tests are listed: the tests that run the whole
# chain or make the snapshots, run first (the highest cost runs first).
foreach(_test ProgramChain.TheSnapshotsOfTheProgramsChain)
  set_tests_properties(${_test} PROPERTIES COST 1000)
endforeach()
foreach(_test ProgramChainInFrench.ReachesTheLastStepWithTheActView
              VxSetupProgram.TheMainJobOnANewFolderReachesTheProgramsVersionsThenHasNothingToDo)
  set_tests_properties(${_test} PROPERTIES COST 900)
endforeach()
# These two remove and make again the snapshot before their own sources, a
# file both use: run one at a time.
set_tests_properties(StepDbChain.SnapshotsAreKeptBeforeTheFirstStepOfEachSourceAndSharedThroughFiles
                     StepDbChain.AVersionBetweenSnapshotsIsMadeOnceAndSharedThroughItsFile
                     PROPERTIES RESOURCE_LOCK stepdb_own_sources)
