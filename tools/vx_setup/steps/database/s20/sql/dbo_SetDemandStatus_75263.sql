ALTER PROCEDURE [dbo].[SetDemandStatus]
  @DocId int
AS
BEGIN
  SET NOCOUNT ON
  declare @DemId int

  -- every demand that a line of the document serves
  declare DemCursor cursor local fast_forward for
    select distinct DG.DM_DEMANDS_ID
      from DM_TRANSFERS T
      join DM_DEM_GOODS DG on DG.DM_DEM_GOODS_ID = T.DM_DEM_GOODS_ID
     where T.DM_DOC_ID = @DocId

  open DemCursor
  fetch next from DemCursor into @DemId
  while @@FETCH_STATUS = 0
  begin
    exec SetDemandStatusByDemId @DemId
    fetch next from DemCursor into @DemId
  end
  close DemCursor
  deallocate DemCursor
END
