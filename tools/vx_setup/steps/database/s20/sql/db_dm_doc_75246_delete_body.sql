if exists (select * from deleted where IsNull(ACCEPTED, 0) = 1)
begin
  select @ERRNO = 50002, @ERRMSG = 'Attemp to delete of accepted document.'
  select @ERRPARENT = @ERRMSG
  goto error
end
/* a deleted expense document that was not accepted releases its reserve */
update w set UNCONFIRMED_EXPENSE = IsNull(w.UNCONFIRMED_EXPENSE, 0) - IsNull(r.QNT, 0)
  from DM_WAREHOUSE w
  inner join (select d.DM_WAREHOUSES_ID, t.DM_LOTS_ID, sum(t.QUANTITY * t.MEASURE_FACTOR) QNT
                from deleted d
                inner join DM_TRANSFERS t on t.DM_DOC_ID = d.DM_DOC_ID
               where d.DM_DOC_TYPE_ID in (2, 13, 7, 6, 10, 11, 4)
                 and IsNull(d.ACCEPTED, 0) = 0
               group by d.DM_WAREHOUSES_ID, t.DM_LOTS_ID) r
          on r.DM_WAREHOUSES_ID = w.DM_WAREHOUSES_ID
         and r.DM_LOTS_ID = w.DM_LOTS_ID
