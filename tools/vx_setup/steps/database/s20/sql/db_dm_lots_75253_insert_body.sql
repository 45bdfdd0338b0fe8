/* a new row carries every sum column, none of them NULL */
if not update(INCOME_SUM) or
   not update(INCOME_NDS) or
   not update(INCOME_QUANTITY) or
   not update(INCOME_PRICE) or
   not update(INCOME_MF) or
   not update(DM_CREATE_TRANSFERS_ID)
   or exists (select * from inserted where INCOME_SUM is null or INCOME_NDS is null or INCOME_QUANTITY is null or INCOME_PRICE is null or INCOME_MF is null or DM_CREATE_TRANSFERS_ID is null)
begin
  select @ERRNO = 50002, @ERRMSG = '[DM_LOTS]:Cannot add NULL in Income sum fields!'
  select @ERRCHILD = @ERRMSG
  goto error
end
/* a new lot is recalled or not, and carries its series without special characters */
update DM_LOTS set IS_RECALLED = isnull(inserted.IS_RECALLED, 0), SERIES_CLEAN = dbo.dmGetSeriesClean(inserted.SERIES)
  from inserted inner join DM_LOTS on DM_LOTS.DM_LOTS_ID = inserted.DM_LOTS_ID
