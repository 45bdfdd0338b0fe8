/* a new row carries every sum column, none of them NULL */
if not update(TRANSFERS_SUM) or
   not update(TRANSFERS_NDS) or
   not update(TRANSFERS_R_SUM) or
   not update(TRANSFERS_R_NDS)
   or exists (select * from inserted where TRANSFERS_SUM is null or TRANSFERS_NDS is null or TRANSFERS_R_SUM is null or TRANSFERS_R_NDS is null)
begin
  select @ERRNO = 50002, @ERRMSG = '[DM_TRANSFERS]:Cannot add NULL in Income sum fields!'
  select @ERRCHILD = @ERRMSG
  goto error
end
if exists (select * from inserted R
               inner join DM_DOC D on D.DM_DOC_ID = R.DM_DOC_ID
              where IsNull(D.ACCEPTED, 0) = 1
                and D.DM_DOC_TYPE_ID <> 8)
begin
  select @ERRNO = 50002, @ERRMSG = 'Attemp to modify of accepted document (Add detail position).'
  select @ERRCHILD = @ERRMSG
  goto error
end
if exists (select * from inserted R
               inner join DM_DOC D on D.DM_DOC_ID = R.DM_DOC_ID
              where IsNull(D.VERIFIED, 0) = 1
                and D.DM_DOC_TYPE_ID <> 8)
begin
  select @ERRNO = 50002, @ERRMSG = 'Attemp to modify of verified document (Add detail position).'
  select @ERRCHILD = @ERRMSG
  goto error
end
