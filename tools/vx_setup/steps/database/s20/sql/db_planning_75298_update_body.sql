if update(STATUS) or update(CANCELLED)
begin
  update DIR_ANSW set PLANNING_ID = null
  from inserted, DIR_ANSW
  where DIR_ANSW.PLANNING_ID = inserted.PLANNING_ID
    and IsNull(inserted.DIR_ANSW_LINKED, 0) = 1
    and (IsNull(inserted.STATUS, 0) > 0 or IsNull(inserted.CANCELLED, 0) > 0)

  update PLANNING set DIR_ANSW_LINKED = 0
  from inserted, PLANNING
  where PLANNING.PLANNING_ID = inserted.PLANNING_ID
    and IsNull(inserted.DIR_ANSW_LINKED, 0) = 1
    and (IsNull(inserted.STATUS, 0) > 0 or IsNull(inserted.CANCELLED, 0) > 0)
end
