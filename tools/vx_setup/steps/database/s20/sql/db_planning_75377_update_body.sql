
/* A cancelled or deleted appointment frees its appointment rows and drops the directions it created */
IF (update(STATUS) or update(CANCELLED))
BEGIN
  DECLARE @CancelledPlanningId INT
  DECLARE curCancelledPlanning CURSOR LOCAL FAST_FORWARD FOR
    SELECT inserted.PLANNING_ID
      FROM inserted
     INNER JOIN deleted ON deleted.PLANNING_ID = inserted.PLANNING_ID
     WHERE IsNull(deleted.STATUS, 0) = 0
       AND (IsNull(inserted.CANCELLED, 0) = 1 OR IsNull(inserted.STATUS, 0) = 1)
  OPEN curCancelledPlanning
  FETCH NEXT FROM curCancelledPlanning INTO @CancelledPlanningId
  WHILE @@FETCH_STATUS = 0
  BEGIN
    update DIR_ANSW set PLANNING_ID = null where PLANNING_ID = @CancelledPlanningId
    update PLANNING set DIR_ANSW_LINKED = 0 where PLANNING_ID = @CancelledPlanningId and IsNull(DIR_ANSW_LINKED, 0) = 1
    delete PATDIREC where PLANNING_CR_ID = @CancelledPlanningId
    FETCH NEXT FROM curCancelledPlanning INTO @CancelledPlanningId
  END
  CLOSE curCancelledPlanning
  DEALLOCATE curCancelledPlanning
END
