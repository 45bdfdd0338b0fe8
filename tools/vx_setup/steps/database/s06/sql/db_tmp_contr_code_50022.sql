if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[TMP_CONTR_CODE]') and OBJECTPROPERTY(id, N'IsProcedure') = 1)
drop procedure [dbo].[TMP_CONTR_CODE]
GO
CREATE PROCEDURE [dbo].[TMP_CONTR_CODE]
AS
  declare @Cnt Int, @Code Varchar(100), @ContrID Int, @OldCode Varchar(100), @Tail Int
  declare mycur cursor local for
    select distinct C1.CODE, C1.FM_CONTR_ID
      from FM_CONTR C1 join FM_CONTR C2 on C2.CODE = C1.CODE and C2.FM_CONTR_ID <> C1.FM_CONTR_ID
     order by C1.CODE, C1.FM_CONTR_ID
  select @OldCode = null, @Tail = 0
  open mycur
  fetch next from mycur into @Code, @ContrID
  while @@fetch_status = 0
  begin
    if @Code = @OldCode
    begin
      select @Cnt = 1
      while @Cnt > 0
      begin
        select @Tail = @Tail + 1
        select @Cnt = Count(*) from FM_CONTR where CODE = @Code + Cast(@Tail as Varchar(10))
      end
      update FM_CONTR set CODE = @Code + Cast(@Tail as Varchar(10)) where FM_CONTR_ID = @ContrID
    end
    else
      select @OldCode = @Code, @Tail = 0
    fetch next from mycur into @Code, @ContrID
  end
  close mycur
  deallocate mycur
GO
exec [dbo].[TMP_CONTR_CODE]
GO
drop procedure [dbo].[TMP_CONTR_CODE]
