declare @PatdirId int, @Quantity int, @AnswCount int
declare curPatdirecAnsws cursor local fast_forward for
  select P.PATDIREC_ID, IsNull(P.QUANTITY, 0), (select count(*) from DIR_ANSW A where A.PATDIREC_ID = P.PATDIREC_ID)
    from PATDIREC P
   where P.PATDIREC_ID between :FIRST_VALUE and :LAST_VALUE
     and P.PATDIREC_KIND = 0 and P.PATDIREC_TYPE = 0
     and IsNull(P.QUANTITY, 0) <> (select count(*) from DIR_ANSW A where A.PATDIREC_ID = P.PATDIREC_ID)
open curPatdirecAnsws
fetch next from curPatdirecAnsws into @PatdirId, @Quantity, @AnswCount
while @@FETCH_STATUS = 0
begin
  if @Quantity > @AnswCount
    exec RebuildPatdirecDirAnsws @PatdirId, 1
  else
    update PATDIREC set QUANTITY = @AnswCount where PATDIREC_ID = @PatdirId
  fetch next from curPatdirecAnsws into @PatdirId, @Quantity, @AnswCount
end
close curPatdirecAnsws
deallocate curPatdirecAnsws
