if update(STATUS) or update(CANCELLED)
begin
  update DIR_ANSW set PLANNING_ID = 0
  from inserted, DIR_ANSW
  where DIR_ANSW.PLANNING_ID = inserted.PLANNING_ID
    and (isnull(inserted.STATUS, 0) > 0 or isnull(inserted.CANCELLED, 0) > 0)
    and inserted.DIR_ANSW_LINKED = 1

  UPDATE PLANNING SET DIR_ANSW_LINKED = 0
  from inserted, PLANNING
  WHERE PLANNING.PLANNING_ID = inserted.PLANNING_ID
    and (isnull(inserted.STATUS, 0) > 0 or isnull(inserted.CANCELLED, 0) > 0)
    and inserted.DIR_ANSW_LINKED = 1
end
